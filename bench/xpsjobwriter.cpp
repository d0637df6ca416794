/*
 * Builds a synthetic XPS job as a ZIP through libzip without holding its parts in memory.
 * WriteXpsJob first checks the options and the output folder. It then hands JobArchive one content
 * maker per part, and each maker is wrapped in a GeneratedContent behind a lazy libzip source, so
 * its bytes are made only when zip_close writes that entry and are dropped right after. JobArchive
 * keeps the first failure and ignores later parts, and Finish either reports that failure or
 * closes the archive. Parts are added in package order: content types, root relationships,
 * sequence, document, their optional tickets, then each page with its relationships and the
 * resources it is the first to use.
 */
#include "bench/xpsjobwriter.h"

#include <zip.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "bench/fixedpagemarkup.h"
#include "bench/lazyzipsource.h"
#include "bench/syntheticpng.h"
#include "bench/xpsjobparts.h"

namespace bench {
namespace {

// A fixed time stamp keeps jobs made with the same options identical (2024-01-01).
constexpr std::int64_t kEntryTime = 1704067200;

// These absolute names are shared by the root relationships, the sequence markup and the parts
// themselves, so all three always agree.
constexpr const char* kSequencePart = "/FixedDocumentSequence.fdseq";
constexpr const char* kDocumentPart = "/Documents/1/FixedDocument.fdoc";

// Content made on every open, dropped on close.
class GeneratedContent : public EntryContent {
public:
    // make is kept and called again on each Open, so nothing made for a part outlives one open.
    explicit GeneratedContent(std::function<std::string()> make) : make_(std::move(make)) {}

    bool Open(std::string& error) override
    {
        // A throwing maker becomes a failed Open carrying its message, instead of an exception
        // passing through libzip's C code.
        try {
            bytes_ = make_();
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        // Rewinding here lets a second Open read the fresh bytes from the start.
        offset_ = 0;
        return true;
    }

    std::int64_t Read(void* buffer, std::uint64_t length, std::string&) override
    {
        // Once everything was read the remainder is 0, so Read returns 0 and the entry ends. For
        // example, 10000 bytes read with length 4096 return 4096, 4096, 1808, then 0.
        const std::size_t n = std::min<std::size_t>(length, bytes_.size() - offset_);
        std::copy_n(bytes_.data() + offset_, n, static_cast<char*>(buffer));
        offset_ += n;
        return static_cast<std::int64_t>(n);
    }

    // Swapping with an empty string releases the buffer, which clear alone may keep, so a written
    // part's bytes are not held until the archive closes.
    void Close() override { std::string().swap(bytes_); }

private:
    std::function<std::string()> make_;
    std::string bytes_;
    std::size_t offset_ = 0;
};

// Owns the libzip archive from Create until a successful Finish. Otherwise the destructor discards
// it, and libzip writes nothing for a discarded archive.
class JobArchive {
public:
    explicit JobArchive(int level) : level_(level) {}
    ~JobArchive()
    {
        if (archive_ != nullptr) {
            zip_discard(archive_);
        }
    }

    bool Create(const std::string& path, std::string& error)
    {
        int code = 0;
        // ZIP_TRUNCATE makes libzip replace an existing file at path rather than add to it.
        archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (archive_ == nullptr) {
            zip_error_t zipError;
            // zip_open reports a failure only as a code; this turns that code into libzip's text
            // for the message.
            zip_error_init_with_code(&zipError, code);
            error = "cannot create " + path + ": " + zip_error_strerror(&zipError);
            zip_error_fini(&zipError);
            return false;
        }
        return true;
    }

    // `partName` is absolute; the ZIP entry name is the same without the leading slash. After a
    // failure further parts are ignored and Finish reports the first error.
    void Add(const std::string& partName, std::function<std::string()> make)
    {
        // Only the first error is kept, so Finish names the part that failed first.
        if (!error_.empty()) {
            return;
        }
        // The maker moves into a GeneratedContent that the lazy source takes over, with the fixed
        // entry time; nothing is made yet.
        zip_source_t* source =
            NewLazySource(archive_, std::make_unique<GeneratedContent>(std::move(make)), kEntryTime);
        if (source == nullptr) {
            error_ = "cannot add " + partName + ": " + zip_strerror(archive_);
            return;
        }
        // "/_rels/.rels" becomes "_rels/.rels". partName must not be empty, since its first
        // character is read.
        const std::string entry = partName.substr(partName.front() == '/' ? 1 : 0);
        const zip_int64_t index = zip_file_add(archive_, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add failed, so the source is still ours to free; after a success the
            // archive owns it.
            zip_source_free(source);
            error_ = "cannot add " + partName + ": " + zip_strerror(archive_);
            return;
        }
        // Every part is deflated at the chosen level, and level 0 is passed through as libzip's
        // default.
        if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(level_)) != 0) {
            // The entry stays in the archive, but the kept error makes Finish fail, so the archive
            // is discarded.
            error_ = "cannot set the compression of " + partName + ": " + zip_strerror(archive_);
        }
    }

    bool Finish(const std::string& path, std::string& error)
    {
        if (!error_.empty()) {
            error = error_;
            return false;
        }
        // The makers run and the file is written only here, so a maker's failure surfaces as a
        // failed close.
        if (zip_close(archive_) != 0) {
            error = "cannot write " + path + ": " + zip_strerror(archive_);
            // When LastLazySourceFailure gives a text, it is appended so the message says which
            // content failed.
            const std::string cause = LastLazySourceFailure();
            if (!cause.empty()) {
                error += " (" + cause + ")";
            }
            return false;  // the destructor discards the archive
        }
        // A successful zip_close frees the archive, so the pointer is cleared to keep the
        // destructor from discarding it.
        archive_ = nullptr;
        return true;
    }

private:
    zip_t* archive_ = nullptr;
    int level_;
    std::string error_;
};

// The options are checked in order, and the first one out of range sets error; the result is true
// only when all of them pass. For example, pages 0 gives the page-count message whatever the sizes
// are.
bool CheckOptions(const XpsJobOptions& options, std::string& error)
{
    if (options.pages < 1 || options.pages > kMaxPages) {
        error = "the page count must be between 1 and " + std::to_string(kMaxPages);
    } else if (options.markupBytes > kMaxPartBytes || options.imageBytes > kMaxPartBytes ||
               options.fontBytes > kMaxPartBytes) {
        error = "part sizes are limited to " + std::to_string(kMaxPartBytes) + " bytes";
    } else if (options.compressionLevel < 0 || options.compressionLevel > 9) {
        error = "the compression level must be between 0 and 9";
    } else {
        return true;
    }
    return false;
}

// Page 3 becomes "/Documents/1/Pages/3.fpage", inside the document part's folder.
std::string PagePart(int page)
{
    return "/Documents/1/Pages/" + std::to_string(page) + ".fpage";
}

}  // namespace

bool WriteXpsJob(const std::string& path, const XpsJobOptions& options, std::string& error)
{
    if (!CheckOptions(options, error)) {
        return false;
    }
    // libzip only creates the file when the archive is closed, after all the content was made.
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    // A check that fails, for instance because the folder cannot be accessed, counts as no folder,
    // so the error appears before any content is made.
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) {
        error = "cannot write " + path + ": no folder " + folder.string();
        return false;
    }
    JobArchive archive(options.compressionLevel);
    if (!archive.Create(path, error)) {
        return false;
    }
    // fixed wraps text that is already made into a maker that returns a copy of it on each Open.
    const auto fixed = [](std::string text) { return [text = std::move(text)] { return text; }; };
    // The relationships are rendered to XML at once, and only the resulting text is kept until the
    // write.
    const auto relationshipsTo = [&](std::vector<RelationshipSpec> relationships) {
        return fixed(RelationshipsXml(relationships));
    };
    const bool tickets = options.printTickets;
    const int pages = options.pages;

    archive.Add("/[Content_Types].xml", fixed(ContentTypesXml()));
    archive.Add("/_rels/.rels", relationshipsTo({{kFixedRepresentationType, kSequencePart}}));
    archive.Add(kSequencePart, fixed(FixedDocumentSequenceXml(kDocumentPart)));
    // The job ticket is reached from the sequence through a relationships part of its own.
    if (tickets) {
        const std::string ticket = "/Metadata/Job_PT.xml";
        archive.Add("/_rels/FixedDocumentSequence.fdseq.rels", relationshipsTo({{kPrintTicketType, ticket}}));
        archive.Add(ticket, [] { return PrintTicketXml(TicketScope::Job); });
    }
    // pages is captured by value, since the maker runs inside Finish.
    archive.Add(kDocumentPart, [pages] { return FixedDocumentXml(pages, kPageWidth, kPageHeight); });
    if (tickets) {
        const std::string ticket = "/Documents/1/Metadata/Document_PT.xml";
        archive.Add("/Documents/1/_rels/FixedDocument.fdoc.rels", relationshipsTo({{kPrintTicketType, ticket}}));
        archive.Add(ticket, [] { return PrintTicketXml(TicketScope::Document); });
    }

    // One image size is derived from the byte budget and used by both the page markup and every
    // PNG.
    const PixelSize imageSize = NoisePngSize(options.imageBytes);
    const std::size_t imageBytes = options.imageBytes;
    const std::size_t fontBytes = options.fontBytes;
    for (int page = 1; page <= pages; ++page) {
        // Shared resources are written with the first page that uses them.
        const int resource = options.sharedResources ? 1 : page;
        // For example, with shared resources and ownImageEvery 3, pages 3 and 6 use 3.png and
        // 6.png, the other pages use 1.png, and every page uses 1.ttf. A value of 0 or less turns
        // this off.
        const bool ownImage = options.ownImageEvery > 0 && page % options.ownImageEvery == 0;
        const int imageResource = ownImage ? page : resource;
        const std::string number = std::to_string(page);
        const std::string image = "/Resources/Images/" + std::to_string(imageResource) + ".png";
        const std::string font = "/Resources/Fonts/" + std::to_string(resource) + ".ttf";
        const std::string ticket = "/Documents/1/Metadata/Page" + number + "_PT.xml";

        // An empty name means the page has no dictionary, and it is the test for the extra
        // relationship and part below.
        const std::string dictionary = options.remoteDictionaries ? "/Documents/1/Resources/Page" + number + ".dict" : "";
        const PageContentSpec content{page, image, imageSize.width, imageSize.height, font, options.markupBytes, dictionary};
        std::vector<RelationshipSpec> relationships = {{kRequiredResourceType, image}, {kRequiredResourceType, font}};
        if (!dictionary.empty()) {
            relationships.push_back({kRequiredResourceType, dictionary});
        }
        if (tickets) {
            relationships.push_back({kPrintTicketType, ticket});
        }
        // Makers capture everything by value because they run at zip_close, after this loop's
        // strings are gone.
        archive.Add(PagePart(page), [content] { return MakeFixedPageMarkup(content); });
        archive.Add("/Documents/1/Pages/_rels/" + number + ".fpage.rels", relationshipsTo(std::move(relationships)));
        if (!dictionary.empty()) {
            archive.Add(dictionary, [image, imageSize] { return MakeResourceDictionaryMarkup(image, imageSize.width, imageSize.height); });
        }
        // A resource is added only with the page whose number names it, so a shared resource is
        // written once, with page 1.
        if (imageResource == page) {
            archive.Add(image, [imageBytes, imageResource] { return MakeNoisePng(imageBytes, imageResource); });
        }
        if (resource == page) {
            // The resource number is the font blob's seed.
            archive.Add(font, [fontBytes, resource] { return MakeFontBlob(fontBytes, resource); });
        }
        if (tickets) {
            archive.Add(ticket, [] { return PrintTicketXml(TicketScope::Page); });
        }
    }
    // Every part's content is made and written here.
    return archive.Finish(path, error);
}

}  // namespace bench
