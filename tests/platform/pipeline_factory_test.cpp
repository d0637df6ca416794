// New parts: GetNewEmptyPart makes the kind its id names, answers that interface, hands out a
// write stream for the content, and keeps the job's names distinct in any case.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pipeline/partfactory.h"
#include "platform/pipeline/partname.h"
#include "platform/text/wide.h"

namespace pp = platform::pipeline;
using pp::PartKind;

namespace {

struct CreatableKind {
    const char* name;
    const IID& id;
    PartKind kind;
};

const CreatableKind kCreatableKinds[] = {
    {"IFixedPage", IID_IFixedPage, PartKind::FixedPage},
    {"IPartPrintTicket", IID_IPartPrintTicket, PartKind::PrintTicket},
    {"IPartImage", IID_IPartImage, PartKind::Image},
    {"IPartFont", IID_IPartFont, PartKind::Font},
    {"IPartFont2", IID_IPartFont2, PartKind::Font},
    {"IPartThumbnail", IID_IPartThumbnail, PartKind::Thumbnail},
    {"IPartColorProfile", IID_IPartColorProfile, PartKind::ColorProfile},
    {"IPartResourceDictionary", IID_IPartResourceDictionary, PartKind::ResourceDictionary},
};

TEST(PipelineFactory, NewEmptyPartIsTheKindItsIdNamesWithAWriteStream)
{
    pp::PartFactory factory;
    int number = 0;
    for (const CreatableKind& created : kCreatableKinds) {
        SCOPED_TRACE(created.name);
        std::u16string name = u"/New/Part" + platform::text::FromUtf8(std::to_string(++number));
        IUnknown* part = nullptr;
        CComPtr<IPrintWriteStream> stream;
        ASSERT_EQ(factory.NewEmptyPart(name.c_str(), created.id, &part, &stream), S_OK);
        CComPtr<IUnknown> owned;
        owned.Attach(part);
        ASSERT_NE(stream, nullptr);

        // The pointer is the asked interface itself, as QueryInterface gives it.
        void* asked = nullptr;
        ASSERT_EQ(part->QueryInterface(created.id, &asked), S_OK);
        EXPECT_EQ(asked, static_cast<void*>(part));
        static_cast<IUnknown*>(asked)->Release();
        pp::Part* made = pp::Part::FromUnknown(part);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Kind(), created.kind);

        ASSERT_EQ(stream->WriteBytes("content", 7, nullptr), S_OK);
        ASSERT_EQ(stream->Close(), S_OK);
        std::string bytes;
        ASSERT_EQ(pp::ReadAllContent(*made->Content(), bytes), S_OK);
        EXPECT_EQ(bytes, "content");
    }
}

TEST(PipelineFactory, KindsThatStagesCannotMakeAreRefused)
{
    pp::PartFactory factory;
    const IID* refused[] = {&IID_IUnknown, &IID_IPartBase, &IID_IXpsDocument, &IID_IFixedDocument,
                            &IID_IFixedDocumentSequence, &IID_IPartDiscardControl};
    for (const IID* id : refused) {
        IUnknown* part = reinterpret_cast<IUnknown*>(1);
        IPrintWriteStream* stream = reinterpret_cast<IPrintWriteStream*>(1);
        EXPECT_EQ(factory.NewEmptyPart(u"/Refused.bin", *id, &part, &stream), E_NOINTERFACE);
        EXPECT_EQ(part, nullptr);
        EXPECT_EQ(stream, nullptr);
    }
    // A refused call takes no name.
    EXPECT_FALSE(factory.Names().Contains(u"/Refused.bin"));
}

TEST(PipelineFactory, NamesAreAbsoluteAndUsedOnceInAnyCase)
{
    pp::PartFactory factory;
    factory.Names().Reserve(u"/Documents/1/Pages/1.fpage");  // from the input package

    const struct {
        const char16_t* name;
        HRESULT result;
        const char16_t* uri;
    } cases[] = {
        {u"MetaData/PrintTicket_X_Page1.xml", S_OK, u"/MetaData/PrintTicket_X_Page1.xml"},
        {u"/metadata/printticket_x_page1.XML", HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), nullptr},
        {u"/Documents/1/Pages/1.FPAGE", HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), nullptr},
        {u"/Pad_page_1_0.xaml", S_OK, u"/Pad_page_1_0.xaml"},
        {u"Pad_page_1_0.xaml", HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), nullptr},
        {u"", E_INVALIDARG, nullptr},
        {nullptr, E_POINTER, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? platform::text::ToUtf8(c.name) : "(null)");
        IUnknown* part = nullptr;
        IPrintWriteStream* stream = nullptr;
        EXPECT_EQ(factory.NewEmptyPart(c.name, IID_IPartPrintTicket, &part, &stream), c.result);
        if (c.result != S_OK) {
            EXPECT_EQ(part, nullptr);
            EXPECT_EQ(stream, nullptr);
            continue;
        }
        CComBSTR uri;
        ASSERT_EQ(static_cast<IPartPrintTicket*>(part)->GetUri(&uri), S_OK);
        EXPECT_EQ(std::u16string(uri), c.uri);
        part->Release();
        stream->Release();
    }
}

// The host's reader answers for the input's names itself rather than entering each.
TEST(PipelineFactory, NamesThatAnotherKeepsAreTaken)
{
    class InputNames final : public pp::ReservedNames {
    public:
        bool Contains(std::u16string_view name) const override { return pp::PartNamesEqual(name, u"/Resources/Input.png"); }
        bool NestsWith(std::u16string_view) const override { return false; }
    };
    pp::PartFactory factory;
    factory.Names().AddReserved(std::make_shared<InputNames>());
    EXPECT_TRUE(factory.Names().Contains(u"/resources/INPUT.png"));
    EXPECT_FALSE(factory.Names().Reserve(u"/Resources/Input.png"));
    IUnknown* part = nullptr;
    IPrintWriteStream* stream = nullptr;
    EXPECT_EQ(factory.NewEmptyPart(u"Resources/input.PNG", IID_IPartImage, &part, &stream), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(part, nullptr);
    EXPECT_EQ(factory.NewEmptyPart(u"/Resources/Other.png", IID_IPartImage, &part, &stream), S_OK);
    part->Release();
    stream->Release();
    EXPECT_EQ(factory.Names().Count(), 1u);
}

// The host's reader gives the factory the rule of the names it reads: the rule judges the
// absolute name, and a name that it refuses is E_INVALIDARG, as an empty one is, and stays free.
TEST(PipelineFactory, NamesThatTheRuleRefusesAreInvalidAndStayFree)
{
    pp::PartFactory factory;
    std::vector<std::u16string> judged;
    factory.SetNameRule([&](std::u16string_view name) {
        judged.emplace_back(name);
        return name.find(u"%5F") == std::u16string_view::npos;
    });
    IUnknown* part = nullptr;
    IPrintWriteStream* stream = nullptr;
    EXPECT_EQ(factory.NewEmptyPart(u"Resources/%5Fa.png", IID_IPartImage, &part, &stream), E_INVALIDARG);
    EXPECT_EQ(part, nullptr);
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(factory.Names().Contains(u"/Resources/%5Fa.png"));
    ASSERT_EQ(factory.NewEmptyPart(u"Resources/_a.png", IID_IPartImage, &part, &stream), S_OK);
    part->Release();
    stream->Release();
    EXPECT_EQ(judged, (std::vector<std::u16string>{u"/Resources/%5Fa.png", u"/Resources/_a.png"}));
    EXPECT_EQ(factory.Names().Count(), 1u);
}

TEST(PipelineFactory, OneNameIsGivenOnceAcrossThreads)
{
    pp::PartFactory factory;
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            CComPtr<pp::Part> part;
            if (factory.CreatePart(PartKind::Image, u"/Resources/Shared.png", part) == S_OK) ++made;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(made.load(), 1);
}

// The names that go with a name, as the host's rule gives them: here "/a/_rels/b.rels" for
// "/a/b", and the other way round.
std::vector<std::u16string> RelationshipsCompanions(std::u16string_view name)
{
    std::vector<std::u16string> companions;
    const std::size_t slash = name.rfind(u'/');
    const std::u16string_view folder = name.substr(0, slash + 1), file = name.substr(slash + 1);
    companions.push_back(std::u16string(folder) + u"_rels/" + std::u16string(file) + u".rels");
    if (folder.ends_with(u"/_rels/") && file.ends_with(u".rels")) {
        companions.push_back(std::u16string(folder.substr(0, folder.size() - 6)) + std::u16string(file.substr(0, file.size() - 5)));
    }
    return companions;
}

// A name is given only while the names that go with it are free, whoever took them, in either
// order; a name refused so is not taken.
TEST(PipelineFactory, ANameIsGivenOnlyWhenTheNamesThatGoWithItAreFree)
{
    class InputNames final : public pp::ReservedNames {
    public:
        bool Contains(std::u16string_view name) const override
        {
            return pp::PartNamesEqual(name, u"/Metadata/_rels/Job_PT.xml.rels") || pp::PartNamesEqual(name, u"/Resources/a.png");
        }
        bool NestsWith(std::u16string_view) const override { return false; }
    };
    pp::PartFactory factory;
    factory.Names().AddReserved(std::make_shared<InputNames>());
    factory.Names().SetCompanions(RelationshipsCompanions);
    const struct {
        const char16_t* name;
        bool given;
    } cases[] = {
        {u"/Metadata/Job_PT.xml", false},           // the input has its relationships part
        {u"/metadata/JOB_PT.xml", false},           // in any case
        {u"/Resources/_rels/a.png.rels", false},    // the input has its part
        {u"/Metadata/Job_PT_2.xml", true},
        {u"/Metadata/_rels/Job_PT_2.xml.rels", false},  // a part given before has that name
        {u"/Tiles/_rels/t.xaml.rels", true},
        {u"/Tiles/T.xaml", false},                  // its relationships part's name was given before
        {u"/Tiles/other.xaml", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::text::ToUtf8(c.name));
        CComPtr<pp::Part> part;
        EXPECT_EQ(factory.CreatePart(PartKind::PrintTicket, c.name, part), c.given ? S_OK : HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
        EXPECT_EQ(factory.Names().Contains(c.name), c.given);
    }
    EXPECT_EQ(factory.Names().Count(), 3u);
}

// No part lies inside another's name: a name is refused where a part given before, in any case,
// is a folder of it or lies inside it, and where the names that another keeps nest with it; a
// name that only starts like another's is given.
TEST(PipelineFactory, ANameIsGivenOnlyWhereItNestsWithNoTakenName)
{
    class InputNames final : public pp::ReservedNames {
    public:
        bool Contains(std::u16string_view) const override { return false; }
        bool NestsWith(std::u16string_view name) const override { return pp::PartNamesEqual(name, u"/Input/Nested"); }
    };
    pp::PartFactory factory;
    factory.Names().AddReserved(std::make_shared<InputNames>());
    const struct {
        const char16_t* name;
        bool given;
    } cases[] = {
        {u"/Tiles/a/T.xaml", true},
        {u"/tiles/A/t.xaml/b.png", false},  // inside a part given before
        {u"/TILES", false},                 // holds one
        {u"/Tiles/a", false},
        {u"/Tiles/a/T.xaml2", true},
        {u"/Tiles/a/T.xam", true},
        {u"/Tiles/ab/c.png", true},
        {u"/Input/Nested", false},          // the other keeper's answer
        {u"/Input/Other", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::text::ToUtf8(c.name));
        CComPtr<pp::Part> part;
        EXPECT_EQ(factory.CreatePart(PartKind::Image, c.name, part), c.given ? S_OK : HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
        EXPECT_EQ(factory.Names().Contains(c.name), c.given);
    }
    EXPECT_EQ(factory.Names().Count(), 5u);
}

// Two stages that ask at once for a name and for the name of its relationships part: one of them
// gets it.
TEST(PipelineFactory, ANameAndItsCompanionAreNeverBothGivenAcrossThreads)
{
    for (int round = 0; round < 50; ++round) {
        pp::PartFactory factory;
        factory.Names().SetCompanions(RelationshipsCompanions);
        std::atomic<int> made{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&, i] {
                CComPtr<pp::Part> part;
                const char16_t* name = i % 2 == 0 ? u"/Tiles/t.xaml" : u"/Tiles/_rels/t.xaml.rels";
                if (factory.CreatePart(PartKind::FixedPage, name, part) == S_OK) ++made;
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(made.load(), 1);
    }
}

}  // namespace
