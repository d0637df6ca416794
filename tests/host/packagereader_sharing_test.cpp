// The reader makes the job's parts as it sends them: a resource that several pages use is one part
// object for as long as any stage holds it, and once all let it go, a later page gets a new object
// of the same name and content. The package's names stay taken for the whole job all the same.
#include "packagereader_builder.h"
#include "platform/pipeline/comobject.h"
#include "platform/pipeline/fixedpagepart.h"

namespace host::test {
namespace {

using platform::pipeline::FixedPagePart;

// Four pages that all use one image.
Entries SharedImagePackage()
{
    Entries entries = MinimalPackage();
    const std::vector<std::string> pages = {"Pages/1.fpage", "Pages/2.fpage", "Pages/3.fpage", "Pages/4.fpage"};
    Replace(entries, "Documents/1/FixedDocument.fdoc", FixedDocument(pages));
    for (int page = 1; page <= 4; ++page) {
        const std::string name = "Documents/1/Pages/" + std::to_string(page) + ".fpage";
        Replace(entries, name, Page(std::to_string(page)));
        Replace(entries, "Documents/1/Pages/_rels/" + std::to_string(page) + ".fpage.rels",
                Relationships(Relationship("R1", kXps + "required-resource", "/Resources/a.png")));
    }
    return entries;
}

// A last stage that looks at the image of each page that `ask` says as it arrives, marks it to be
// stored, and keeps the pages that `keep` says.
class ImageWatcher final : public platform::pipeline::ComObject<IXpsDocumentConsumer> {
public:
    explicit ImageWatcher(std::function<bool(std::size_t page)> keep, std::function<bool(std::size_t page)> ask = {})
        : _keep(std::move(keep)), _ask(std::move(ask))
    {
    }

    HRESULT SendXpsUnknown(IUnknown*) override { return S_OK; }
    HRESULT SendXpsDocument(IXpsDocument*) override { return S_OK; }
    HRESULT SendFixedDocumentSequence(IFixedDocumentSequence*) override { return S_OK; }
    HRESULT SendFixedDocument(IFixedDocument*) override { return S_OK; }
    HRESULT SendFixedPage(IFixedPage* sent) override
    {
        auto* page = static_cast<FixedPagePart*>(Part::FromUnknown(sent));
        ++_pages;
        if (!_ask || _ask(_pages)) {
            const std::vector<platform::pipeline::RelatedPart> resources = page->Resources();
            if (resources.size() != 1) return E_UNEXPECTED;
            Part* image = resources[0].part;
            seen.push_back(Seen{image, image->Name(), image->Compression(), Bytes(*image)});
            image->SetCompression(Compression_NotCompressed);
        }
        if (_keep(_pages)) kept.emplace_back(page);
        return S_OK;
    }
    HRESULT CloseSender() override { return S_OK; }
    using IXpsDocumentConsumer::GetNewEmptyPart;
    HRESULT GetNewEmptyPart(const OLECHAR*, REFIID, IUnknown**, IPrintWriteStream**) override { return E_NOTIMPL; }

    struct Seen {
        const Part* object;  // compared only while a kept page holds it
        std::u16string name;
        EXpsCompressionOptions compression;
        std::string bytes;
    };
    std::vector<Seen> seen;
    std::vector<CComPtr<Part>> kept;

private:
    std::function<bool(std::size_t page)> _keep;
    std::function<bool(std::size_t page)> _ask;
    std::size_t _pages = 0;
};

TEST(PackageReaderSharing, AResourceIsOneObjectWhileHeldAndMadeAgainOnceLetGo)
{
    const struct {
        const char* what;
        std::function<bool(std::size_t page)> keep;
        // For pages 2 to 4: the image object of page 1, as page 1 left it (marked to be stored),
        // or a new one.
        bool sameObject[3];
    } cases[] = {
        {"every page kept", [](std::size_t) { return true; }, {true, true, true}},
        {"no page kept", [](std::size_t) { return false; }, {false, false, false}},
        {"only the first page kept", [](std::size_t page) { return page == 1; }, {true, true, true}},
        {"only the third page kept", [](std::size_t page) { return page == 3; }, {false, false, true}},
    };
    TempFolder folder;
    ASSERT_TRUE(WriteZip(folder.File("p.xps"), SharedImagePackage()));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        OpenedPackage opened = OpenPackage(folder.File("p.xps"));
        ASSERT_EQ(opened.result, S_OK) << opened.error.message;
        CComPtr<ImageWatcher> watcher;
        watcher.Attach(new ImageWatcher(test.keep));
        ASSERT_EQ(opened.reader->SendParts(watcher), S_OK);
        ASSERT_EQ(watcher->seen.size(), 4u);
        EXPECT_EQ(watcher->seen[0].compression, Compression_Normal);
        for (std::size_t page = 1; page < 4; ++page) {
            const ImageWatcher::Seen& seen = watcher->seen[page];
            EXPECT_EQ(seen.name, u"/Resources/a.png") << page + 1;
            EXPECT_EQ(seen.bytes, std::string("\x89PNG\r\n\x1a\n", 8)) << page + 1;
            const bool sameObject = test.sameObject[page - 1];
            EXPECT_EQ(seen.compression, sameObject ? Compression_NotCompressed : Compression_Normal) << page + 1;
            // While the first page is kept, its image is there to compare with.
            if (test.keep(1)) {
                EXPECT_EQ(seen.object, watcher->seen[0].object) << page + 1;
            }
        }
    }
}

TEST(PackageReaderSharing, HeldPagesMakeTheirResourceWhenAskedAndKeepOneThatWasAlive)
{
    TempFolder folder;
    ASSERT_TRUE(WriteZip(folder.File("p.xps"), SharedImagePackage()));
    for (bool markFirst : {false, true}) {
        SCOPED_TRACE(markFirst ? "the first page's image asked for and marked as it came" : "nothing asked while sent");
        OpenedPackage opened = OpenPackage(folder.File("p.xps"));
        ASSERT_EQ(opened.result, S_OK) << opened.error.message;
        CComPtr<ImageWatcher> keeper;
        keeper.Attach(new ImageWatcher([](std::size_t) { return true; }, [&](std::size_t page) { return markFirst && page == 1; }));
        ASSERT_EQ(opened.reader->SendParts(keeper), S_OK);
        ASSERT_EQ(keeper->kept.size(), 4u);
        // The first page goes before the others are asked: what it made lives on only in the
        // pages that held it as they were made.
        keeper->kept.erase(keeper->kept.begin());
        const Part* image = nullptr;
        for (const CComPtr<Part>& page : keeper->kept) {
            const std::vector<platform::pipeline::RelatedPart> resources = static_cast<FixedPagePart*>(page.p)->Resources();
            ASSERT_EQ(resources.size(), 1u);
            EXPECT_EQ(resources[0].name, u"/Resources/a.png");
            EXPECT_EQ(Bytes(*resources[0].part), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(resources[0].part->Compression(), markFirst ? Compression_NotCompressed : Compression_Normal);
            if (image == nullptr) image = resources[0].part;
            EXPECT_EQ(resources[0].part.p, image);
        }
    }
}

TEST(PackageReaderSharing, ThePackagesNamesStayTakenWhileNoObjectHasThem)
{
    TempFolder folder;
    ASSERT_TRUE(WriteZip(folder.File("p.xps"), SharedImagePackage()));
    OpenedPackage opened = OpenPackage(folder.File("p.xps"));
    ASSERT_EQ(opened.result, S_OK) << opened.error.message;
    for (const char16_t* name : {u"/resources/A.PNG", u"/Documents/1/Pages/4.fpage", u"/Documents/1/Pages/_rels/4.fpage.rels",
                                 u"/[Content_Types].xml", u"/", u"/Metadata/Job_PT.xml"}) {
        SCOPED_TRACE(Utf8(name));
        EXPECT_TRUE(opened.factory->Names().Contains(name));
        CComPtr<Part> made;
        // The package's own name, "/", is no part name at all.
        const HRESULT refusal = name == std::u16string_view(u"/") ? E_INVALIDARG : HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
        EXPECT_EQ(opened.factory->CreatePart(platform::pipeline::PartKind::Image, name, made), refusal);
    }
    EXPECT_FALSE(opened.factory->Names().Contains(u"/Resources/b.png"));
}

// A package may carry a relationships part whose part it has not: a new part of that part's name
// would take it for its relationships, so the name is taken, in any spelling that a reader
// matches (ASCII case, percent-escapes); so is the name of the relationships part of a part the
// package has, and any spelling of one of its names. What speaks for no part of the name leaves
// it free. A spelling that a reader refuses (an escaped "_" or ".") is refused where it appears:
// in the package, which is not read, or asked by a stage, which gets no part.
TEST(PackageReaderSharing, NamesWhoseRelationshipsPartThePackageCarriesAreTaken)
{
    enum class Outcome { Made, Taken, NameRefused, PackageRefused };
    const struct {
        const char* carried;  // a part the package carries, besides the minimal package's
        const char16_t* name;  // a name a stage asks for
        Outcome outcome;
    } cases[] = {
        {"Metadata/_rels/Job_PT_2.xml.rels", u"/Metadata/Job_PT_2.xml", Outcome::Taken},
        {"metadata/_RELS/JOB_PT_2.XML.RELS", u"/Metadata/Job_PT_2.xml", Outcome::Taken},
        {"Metadata/_rels/Job%20PT_2.xml.rels", u"/Metadata/Job PT_2.xml", Outcome::Taken},
        {"Metadata/_rels/Job PT_2.xml.rels", u"/Metadata/Job%20PT_2.xml", Outcome::Taken},
        {"Metadata/_rels/J\u00f6b_PT_2.xml.rels", u"/Metadata/J%C3%B6b_PT_2.xml", Outcome::Taken},
        {"Metadata/_rels/J%C3%B6b_PT_2.xml.rels", u"/Metadata/J\u00f6b_PT_2.xml", Outcome::Taken},
        {"Metadata/Job%20PT_2.xml", u"/Metadata/Job PT_2.xml", Outcome::Taken},
        {"Metadata/Job PT_2.xml", u"/Metadata/Job%20pt_2.xml", Outcome::Taken},
        {"Other/x.bin", u"/Resources/_rels/a.png.rels", Outcome::Taken},  // the package's image would take it
        {"Other/x.bin", u"/resources/_RELS/A.PNG.rels", Outcome::Taken},
        {"Metadata/_rels/_rels/Job_PT_2.xml.rels.rels", u"/Metadata/Job_PT_2.xml", Outcome::Made},
        {"Metadata/_rels/Job_PT_2.xml.rels", u"/Metadata/Job_PT_3.xml", Outcome::Made},
        {"Other/_rels/x.bin.rels", u"/Resources/_rels/b.png.rels", Outcome::Made},
        {"Metadata/_rels/Job%5FPT_2.xml.rels", u"/Metadata/Job_PT_2.xml", Outcome::PackageRefused},
        {"Metadata/Job%5FPT_2.xml", u"/Metadata/Job_PT_2.xml", Outcome::PackageRefused},
        {"Metadata/_rels/Job_PT_2.xml.rels", u"/Metadata/Job%5fPT_2.xml", Outcome::NameRefused},
        {"Metadata/Job_PT_2.xml", u"/Metadata/Job%5FPT_2.xml", Outcome::NameRefused},
        {"Other/x.bin", u"/Resources/_rels/A%2Epng.rels", Outcome::NameRefused},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.carried) + " / " + Utf8(test.name));
        TempFolder folder;
        Entries entries = MinimalPackage();
        Replace(entries, test.carried, "carried");
        ASSERT_TRUE(WriteZip(folder.File("p.xps"), entries));
        OpenedPackage opened = OpenPackage(folder.File("p.xps"));
        if (test.outcome == Outcome::PackageRefused) {
            EXPECT_EQ(opened.result, package::reading::kBadPackage);
            EXPECT_EQ(opened.error.message, "ZIP entry name " + std::string(test.carried) + " is not a valid part name");
            continue;
        }
        ASSERT_EQ(opened.result, S_OK) << opened.error.message;
        CComPtr<Part> made;
        const HRESULT expected = test.outcome == Outcome::Made     ? S_OK
                                 : test.outcome == Outcome::Taken ? HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)
                                                                  : E_INVALIDARG;
        EXPECT_EQ(opened.factory->CreatePart(platform::pipeline::PartKind::PrintTicket, test.name, made), expected);
    }
}

// No package holds a part inside another's name ("/a.png" beside "/a.png/b.png"): a name that a
// stage asks for is taken where it lies inside a part of the package or of the job, or holds one
// inside it, in any spelling that a reader matches (ASCII case, percent-escapes). A name that only
// starts like another's stays free.
TEST(PackageReaderSharing, NamesThatNestWithATakenNameAreTaken)
{
    const struct {
        const char* carried;     // a part the package carries, besides the minimal package's
        const char16_t* before;  // a part the job made before, if any
        const char16_t* name;    // a name a stage asks for
        bool made;
    } cases[] = {
        {"Other/x.bin", nullptr, u"/Resources/a.png/b.png", false},
        {"Other/x.bin", nullptr, u"/documents/1/PAGES", false},
        {"Other/x.bin", nullptr, u"/Documents", false},
        {"Other/x.bin", nullptr, u"/Metadata/Job_PT.xml/_rels/x.bin", false},
        {"Resources/a b.png", nullptr, u"/Resources/a%20b.png/x.png", false},
        {"Resources/a%20b.png", nullptr, u"/RESOURCES/A B.PNG/x.png", false},
        {"Fonts/x y/z.odttf", nullptr, u"/Fonts/x%20y", false},
        {"Fonts/x%20y/z.odttf", nullptr, u"/FONTS/X Y", false},
        {"Fonts/J\u00f6/z.odttf", nullptr, u"/Fonts/J%C3%B6", false},
        {"Other/x.bin", u"/New/a b", u"/new/A%20B/c.png", false},
        {"Other/x.bin", u"/New/a%20b/c/d.png", u"/NEW/A B/c", false},
        {"Other/x.bin", u"/New/a b", u"/New", false},
        {"Fonts/x y/z.odttf", nullptr, u"/Fonts/x", true},
        {"Fonts/x y/z.odttf", nullptr, u"/Fonts/x y/z.odttf2", true},
        {"Resources/a b.png", nullptr, u"/Resources/a b.pngx/c.png", true},
        {"Other/x.bin", u"/New/a b", u"/New/a bc/d.png", true},
        {"Other/x.bin", u"/New/a b/c.png", u"/New/a b/d.png", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.carried) + " / " + (test.before ? Utf8(test.before) + " / " : "") + Utf8(test.name));
        TempFolder folder;
        Entries entries = MinimalPackage();
        Replace(entries, test.carried, "carried");
        ASSERT_TRUE(WriteZip(folder.File("p.xps"), entries));
        OpenedPackage opened = OpenPackage(folder.File("p.xps"));
        ASSERT_EQ(opened.result, S_OK) << opened.error.message;
        CComPtr<Part> made;
        if (test.before) {
            ASSERT_EQ(opened.factory->CreatePart(platform::pipeline::PartKind::Image, test.before, made), S_OK);
        }
        EXPECT_EQ(opened.factory->CreatePart(platform::pipeline::PartKind::Image, test.name, made),
                  test.made ? S_OK : HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    }
}

}  // namespace
}  // namespace host::test
