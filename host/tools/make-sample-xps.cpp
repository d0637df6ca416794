// make-sample-xps: writes the sample print job of the project, a small XPS package of its own:
// a job print ticket, one document of eight Letter pages numbered in seven-segment figures,
// the first two showing a PNG image (made here), the others vector shapes only (no fonts, no text).
//
//     make-sample-xps OUTPUT.xps
//     make-sample-xps --help
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/package/xps/packagewriter.h"
#include "platform/pipeline/jobbuilder.h"
#include "platform/text/wide.h"

namespace {

using platform::pipeline::JobBuilder;
using platform::pipeline::Part;
using platform::pipeline::PartKind;

// Writes the four bytes most significant first, as PNG stores lengths, sizes and CRCs; 1000
// becomes 00 00 03 E8.
void AppendBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// CRC-32 of the whole string, starting from zlib's initial value; the cast to uInt holds only for
// strings under 4 GiB, far above any chunk made here.
std::uint32_t Crc32(const std::string& bytes)
{
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A PNG chunk is the length of the data alone, then type and data, then the CRC over type and data
// but not the length; IEND with no data comes to 12 bytes. `type` must have four characters, since
// exactly four are read.
void AppendChunk(std::string& png, const char* type, const std::string& data)
{
    AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    AppendBigEndian(png, Crc32(typed));
}

// The picture's rows as a zlib stream, as PNG wants them.
std::string Compressed(const std::string& data)
{
    // The buffer starts at compressBound's worst case for this input, and is then cut to the
    // length that compress2 writes back into `length`.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
        // Without the picture no package can be made, so the tool ends here with status 1.
        std::fprintf(stderr, "make-sample-xps: cannot compress the picture\n");
        std::exit(1);
    }
    out.resize(length);
    return out;
}

// A 64 x 64 RGB picture: a colour gradient with a darker diagonal band.
std::string GradientPng()
{
    // Each row is one filter-type byte, then 64 RGB triples, so 64 × (1 + 192) = 12352 bytes go to
    // compression.
    const int size = 64;
    std::string pixels;
    for (int y = 0; y < size; ++y) {
        pixels.push_back(0);  // no filter
        for (int x = 0; x < size; ++x) {
            // The band holds the pixels where |x − y| < 8, and their channels are halved. At x=40,
            // y=10, outside the band, the pixel is (160, 40, 175); at x=40, y=36, inside it, it is
            // (80, 72, 87). The largest value, x*4 = 252, still fits a byte.
            bool band = x - y < 8 && y - x < 8;
            int shade = band ? 2 : 1;
            pixels.push_back(static_cast<char>(x * 4 / shade));
            pixels.push_back(static_cast<char>(y * 4 / shade));
            pixels.push_back(static_cast<char>((255 - x * 2) / shade));
        }
    }
    std::string header;
    // Width, then height, both 64.
    AppendBigEndian(header, size);
    AppendBigEndian(header, size);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    // The PNG signature, then chunks in the order the format requires: IHDR first, IDAT, IEND
    // last.
    std::string png = "\x89PNG\r\n\x1a\n";
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", Compressed(pixels));
    AppendChunk(png, "IEND", {});
    return png;
}

// Made into the job's ticket part in main and given to the sequence as its print ticket.
constexpr const char* kJobTicket =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
    "xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"1\">\n"
    "  <psf:Feature name=\"psk:PageMediaSize\">\n"
    "    <psf:Option name=\"psk:NorthAmericaLetter\">\n"
    "      <psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:Value xsi:type=\"xsd:integer\">215900</psf:Value></psf:ScoredProperty>\n"
    "      <psf:ScoredProperty name=\"psk:MediaSizeHeight\"><psf:Value xsi:type=\"xsd:integer\">279400</psf:Value></psf:ScoredProperty>\n"
    "    </psf:Option>\n"
    "  </psf:Feature>\n"
    "  <psf:Feature name=\"psk:PageOrientation\"><psf:Option name=\"psk:Portrait\"/></psf:Feature>\n"
    "  <psf:Feature name=\"psk:JobDuplexAllDocumentsContiguously\"><psf:Option name=\"psk:OneSided\"/></psf:Feature>\n"
    "</psf:PrintTicket>\n";

constexpr const char* kSequence =
    "<FixedDocumentSequence xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
    "  <DocumentReference Source=\"Documents/1/FixedDocument.fdoc\"/>\n"
    "</FixedDocumentSequence>\n";

// Used both for the document's PageContent list and for main's loop over pages, so the two always
// agree.
constexpr int kPages = 8;

std::string Document()
{
    std::string markup = "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n";
    for (int page = 1; page <= kPages; ++page) {
        // The relative source resolves against /Documents/1/, giving the
        // /Documents/1/Pages/N.fpage names that main adds.
        markup += "  <PageContent Source=\"Pages/" + std::to_string(page) + ".fpage\" Width=\"816\" Height=\"1056\"/>\n";
    }
    return markup + "</FixedDocument>\n";
}

// The page's number as seven-segment figures in its top right corner (the sample has no fonts),
// so that the order of the pages shows in any rendering.
std::string PageNumber(int number)
{
    // Segments a to g of a figure 96 wide and 160 high, strokes 20 thick.
    struct Segment {
        int x, y, width, height;
    };
    static const Segment kSegments[7] = {{0, 0, 96, 20},  {76, 0, 20, 90},  {76, 70, 20, 90}, {0, 140, 96, 20},
                                         {0, 70, 20, 90}, {0, 0, 20, 90},   {0, 70, 96, 20}};
    static const char* const kFigures[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
    const int left = 660, top = 40;
    std::string data;
    // Only the last digit is drawn: page 12 would show 2, i.e. segments a, b, d, e, g. Each
    // segment becomes one closed rectangle subpath at its box's offset from (660, 40).
    for (const char* segment = kFigures[number % 10]; *segment; ++segment) {
        const Segment& box = kSegments[*segment - 'a'];
        const int x = left + box.x, y = top + box.y;
        data += "M " + std::to_string(x) + "," + std::to_string(y) + " L " + std::to_string(x + box.width) + "," + std::to_string(y) + " " +
                std::to_string(x + box.width) + "," + std::to_string(y + box.height) + " " + std::to_string(x) + "," +
                std::to_string(y + box.height) + " Z ";
    }
    // Removes the space left after the last "Z". Every figure has at least two segments, so `data`
    // is never empty here.
    data.pop_back();
    return "  <Path Data=\"" + data + "\" Fill=\"#FF000000\"/>\n";
}

std::string ImageBox(const char* source, int top)
{
    // A square frame from x 96 to 576, 480 high from `top`, filled with the whole 64 × 64 picture
    // stretched over it.
    return "  <Path Data=\"M 96," + std::to_string(top) + " L 576," + std::to_string(top) + " 576," + std::to_string(top + 480) +
           " 96," + std::to_string(top + 480) + " Z\" Stroke=\"#FF000000\" StrokeThickness=\"2\">\n"
           "    <Path.Fill>\n"
           "      <ImageBrush ImageSource=\"" + source + "\" Viewbox=\"0,0,64,64\" ViewboxUnits=\"Absolute\"\n"
           "                  Viewport=\"96," + std::to_string(top) + ",480,480\" ViewportUnits=\"Absolute\" TileMode=\"None\"/>\n"
           "    </Path.Fill>\n"
           "  </Path>\n";
}

// Pages 1 and 2 show the picture, the others vector shapes only: a filter that optimizes the
// stream (looking five pages ahead) can tell the printer after page 2 that the picture is no
// longer needed.
std::string Page(int number)
{
    std::string markup = "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" Height=\"1056\" xml:lang=\"en-US\">\n";
    switch (number) {
    case 1:
        // Resolved from /Documents/1/Pages/, this is /Documents/1/Resources/Images/gradient.png,
        // the name main gives the image part.
        markup += ImageBox("../Resources/Images/gradient.png", 240);
        break;
    case 2:
        markup += ImageBox("../Resources/Images/gradient.png", 480);
        markup += "  <Path Data=\"M 96,240 L 720,240 720,400 96,400 Z\" Fill=\"#FF2E6FB7\"/>\n";
        break;
    case 3:
    case 5:
    case 7:
        markup += "  <Path Data=\"M 96,240 L 720,240 720,560 96,560 Z\" Fill=\"#FF2E6FB7\"/>\n"
                  "  <Path Data=\"M 408,620 A 160,160 0 1 1 408,940 A 160,160 0 1 1 408,620 Z\" Fill=\"#FFE8A33D\" Stroke=\"#FF000000\" "
                  "StrokeThickness=\"4\"/>\n";
        break;
    default:
        markup += "  <Path Data=\"M 408,240 L 720,900 96,900 Z\" Fill=\"#FF3DA35D\" Stroke=\"#FF000000\" StrokeThickness=\"4\"/>\n";
        break;
    }
    // Every page gets the red rule, then its number, drawn last so it lies over the shapes.
    markup += "  <Path Data=\"M 96,980 L 720,980\" Stroke=\"#FFB7372E\" StrokeThickness=\"8\"/>\n";
    return markup + PageNumber(number) + "</FixedPage>\n";
}

constexpr const char* kUsage =
    "Usage: make-sample-xps OUTPUT.xps\n"
    "Writes the project's sample print job: a job print ticket and one document of eight Letter\n"
    "pages, numbered, the first two showing a picture.\n"
    "\n"
    "  -h, --help  show this text\n";

// Usage errors exit with 2, set apart from the 1 used when the job cannot be built or written.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "make-sample-xps: %s\nTry 'make-sample-xps --help'.\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // An option is never taken for the output's name: "--help" would otherwise become a package.
    std::string output;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return UsageError("unknown option " + argument);
        } else if (output.empty()) {
            output = argument;
        } else {
            return UsageError("more than one output file given");
        }
    }
    if (output.empty()) return UsageError("no output file given");

    JobBuilder job;
    // The ticket part is made before the sequence so that AddSequence can refer to it.
    CComPtr<Part> ticket = job.MakeTicket(u"/Metadata/Job_PT.xml", kJobTicket);
    CComPtr<Part> image = job.MakeResource(PartKind::Image, u"/Documents/1/Resources/Images/gradient.png", GradientPng());
    job.AddXpsDocument();
    // Parts are added top-down: the package, the sequence with its job ticket, the fixed document,
    // then the pages in order.
    job.AddSequence(u"/FixedDocumentSequence.fdseq", ticket, kSequence);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, Document());
    for (int page = 1; page <= kPages; ++page) {
        const std::u16string name = u"/Documents/1/Pages/" + platform::text::FromUtf8(std::to_string(page)) + u".fpage";
        // Only pages 1 and 2 list the image as a resource they use, the same pages whose markup
        // shows it.
        if (page <= 2) job.AddPage(name, Page(page), {image});
        else job.AddPage(name, Page(page));
    }
    // The builder's status is checked once, after all the parts have been added.
    if (FAILED(job.Status())) {
        std::fprintf(stderr, "make-sample-xps: cannot assemble the job (0x%08X)\n", static_cast<unsigned>(job.Status()));
        return 1;
    }

    std::unique_ptr<host::PackageWriter> writer;
    host::PackageError error;
    HRESULT hr = host::PackageWriter::Create(output, writer, error);
    // Once hr fails, the remaining parts are skipped. If Create failed, none is sent and `writer`
    // is never used.
    for (const platform::pipeline::SentPart& part : job.Parts()) {
        if (SUCCEEDED(hr)) hr = writer->Receive(part);
    }
    if (SUCCEEDED(hr)) hr = writer->Commit(error);
    if (FAILED(hr)) {
        // If a writer was made, the message is taken from it; otherwise it comes from what Create
        // put in `error`.
        if (writer) error = writer->Error();
        std::fprintf(stderr, "make-sample-xps: %s\n", error.message.c_str());
        return 1;
    }
    return 0;
}
