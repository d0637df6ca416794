// make-sample-xps: writes the sample print job of the project, a small XPS package of its own:
// a job print ticket, one document of two Letter pages, the first showing a PNG image (made here),
// the second vector shapes only (no fonts, no text).
//
//     make-sample-xps OUTPUT.xps
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/package/xps/packagewriter.h"
#include "platform/pipeline/jobbuilder.h"

namespace {

using platform::pipeline::JobBuilder;
using platform::pipeline::Part;
using platform::pipeline::PartKind;

std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void AppendBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void AppendChunk(std::string& png, const char* type, const std::string& data)
{
    AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    AppendBigEndian(png, Crc32(typed));
}

// A zlib stream of stored (uncompressed) blocks: valid, and needs no compressor.
std::string StoredZlib(const std::string& data)
{
    std::string out = "\x78\x01";
    std::size_t offset = 0;
    do {
        std::size_t length = std::min<std::size_t>(data.size() - offset, 65535);
        bool last = offset + length == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(length & 0xFF));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(~length & 0xFF));
        out.push_back(static_cast<char>((~length >> 8) & 0xFF));
        out.append(data, offset, length);
        offset += length;
    } while (offset < data.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    AppendBigEndian(out, (b << 16) | a);
    return out;
}

// A 64 x 64 RGB picture: a colour gradient with a darker diagonal band.
std::string GradientPng()
{
    const int size = 64;
    std::string pixels;
    for (int y = 0; y < size; ++y) {
        pixels.push_back(0);  // no filter
        for (int x = 0; x < size; ++x) {
            bool band = x - y < 8 && y - x < 8;
            int shade = band ? 2 : 1;
            pixels.push_back(static_cast<char>(x * 4 / shade));
            pixels.push_back(static_cast<char>(y * 4 / shade));
            pixels.push_back(static_cast<char>((255 - x * 2) / shade));
        }
    }
    std::string header;
    AppendBigEndian(header, size);
    AppendBigEndian(header, size);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", StoredZlib(pixels));
    AppendChunk(png, "IEND", {});
    return png;
}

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

constexpr const char* kDocument =
    "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
    "  <PageContent Source=\"Pages/1.fpage\" Width=\"816\" Height=\"1056\"/>\n"
    "  <PageContent Source=\"Pages/2.fpage\" Width=\"816\" Height=\"1056\"/>\n"
    "</FixedDocument>\n";

constexpr const char* kImagePage =
    "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" Height=\"1056\" xml:lang=\"en-US\">\n"
    "  <Path Data=\"M 96,96 L 720,96 720,720 96,720 Z\" Stroke=\"#FF000000\" StrokeThickness=\"2\">\n"
    "    <Path.Fill>\n"
    "      <ImageBrush ImageSource=\"../Resources/Images/gradient.png\" Viewbox=\"0,0,64,64\" ViewboxUnits=\"Absolute\"\n"
    "                  Viewport=\"96,96,624,624\" ViewportUnits=\"Absolute\" TileMode=\"None\"/>\n"
    "    </Path.Fill>\n"
    "  </Path>\n"
    "</FixedPage>\n";

constexpr const char* kVectorPage =
    "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" Height=\"1056\" xml:lang=\"en-US\">\n"
    "  <Path Data=\"M 96,96 L 720,96 720,480 96,480 Z\" Fill=\"#FF2E6FB7\"/>\n"
    "  <Path Data=\"M 408,560 A 160,160 0 1 1 408,880 A 160,160 0 1 1 408,560 Z\" Fill=\"#FFE8A33D\" Stroke=\"#FF000000\" "
    "StrokeThickness=\"4\"/>\n"
    "  <Path Data=\"M 96,960 L 720,960\" Stroke=\"#FFB7372E\" StrokeThickness=\"8\"/>\n"
    "</FixedPage>\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample-xps OUTPUT.xps\n");
        return 2;
    }
    JobBuilder job;
    CComPtr<Part> ticket = job.MakeTicket(u"/Metadata/Job_PT.xml", kJobTicket);
    CComPtr<Part> image = job.MakeResource(PartKind::Image, u"/Documents/1/Resources/Images/gradient.png", GradientPng());
    job.AddXpsDocument();
    job.AddSequence(u"/FixedDocumentSequence.fdseq", ticket, kSequence);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, kDocument);
    job.AddPage(u"/Documents/1/Pages/1.fpage", kImagePage, {image});
    job.AddPage(u"/Documents/1/Pages/2.fpage", kVectorPage);
    if (FAILED(job.Status())) {
        std::fprintf(stderr, "make-sample-xps: cannot assemble the job (0x%08X)\n", static_cast<unsigned>(job.Status()));
        return 1;
    }

    std::unique_ptr<host::PackageWriter> writer;
    host::PackageError error;
    HRESULT hr = host::PackageWriter::Create(argv[1], writer, error);
    for (const platform::pipeline::SentPart& part : job.Parts()) {
        if (SUCCEEDED(hr)) hr = writer->Receive(part);
    }
    if (SUCCEEDED(hr)) hr = writer->Commit(error);
    if (FAILED(hr)) {
        if (writer) error = writer->Error();
        std::fprintf(stderr, "make-sample-xps: %s\n", error.message.c_str());
        return 1;
    }
    return 0;
}
