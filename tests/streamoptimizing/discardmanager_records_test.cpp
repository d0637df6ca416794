/*
 * Checks how the discard manager keeps one record per resource URI: the hash that sorts records
 * into buckets, case-insensitive matching that keeps the first spelling, separate records for URIs
 * whose hashes collide, resolving page-relative references, and lookups that fail without adding a
 * record. It also checks the GUID alias names made for resources sent again, and the reference
 * counting of the discard control object against the module's unload check. Each fixture test
 * drives one DiscardJob and reaches its manager directly, so records made by Track stay for the
 * rest of that test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "discardcontrol.h"
#include "discardjob.h"
#include "dllentry.h"

namespace {

using namespace discardtest;

class DiscardRecords : public ::testing::Test {
protected:
    DiscardJob run;
    // Bound after run is built, since members are initialised in declaration order; placing this
    // above run would bind to a manager not yet made.
    DiscardManager& manager = *run.manager;

    // Returns the record for a URI, creating it if none exists, and marks a failing call without
    // stopping the test; the manager owns the record, which lives as long as run.
    ResourceDiscardInfo* Track(const std::u16string& uri)
    {
        ResourceDiscardInfo* record = nullptr;
        EXPECT_EQ(manager.GetResourceDiscardInfoItem(CHeapWString(uri.c_str()), &record), S_OK);
        return record;
    }
};

TEST_F(DiscardRecords, HashLowerCasesAndMultipliesBy33)
{
    // Worked through: seed 5381, then 5381*33+97 = 177670, *33+98 = 5863208, *33+99 = 193485963;
    // upper case gives the same, since letters are lowered first.
    EXPECT_EQ(manager.GetHashValFromString(CHeapWString(u"abc")), 193485963u);
    EXPECT_EQ(manager.GetHashValFromString(CHeapWString(u"ABC")), 193485963u);
    EXPECT_EQ(manager.GetHashValFromString(CHeapWString(u"")), 5381u);
}

TEST_F(DiscardRecords, OneRecordPerUriIgnoringAsciiCaseAndKeepingTheFirstSpelling)
{
    ResourceDiscardInfo* first = Track(u"/Resources/Image.PNG");
    EXPECT_EQ(Track(u"/resources/image.png"), first);
    EXPECT_EQ(Text(first->_cstrImageURI), u"/Resources/Image.PNG");
    // A new record starts with a discard count of 5 and is not yet discarded.
    EXPECT_EQ(manager.GetDiscardCount(*first), 5u);
    EXPECT_EQ(first->_fDiscarded, 0);
    EXPECT_EQ(manager.DocumentResources().size(), 1u);
}

TEST_F(DiscardRecords, UrisWithTheSameHashStayTwoRecords)
{
    // "ba" and "c@" hash alike: 98 * 33 + 97 == 99 * 33 + 64.
    ASSERT_EQ(manager.GetHashValFromString(CHeapWString(u"/Resources/ba.png")),
              manager.GetHashValFromString(CHeapWString(u"/Resources/c@.png")));
    // The two URIs share a bucket, so the lookups must compare the full text within it to tell
    // them apart.
    ResourceDiscardInfo* ba = Track(u"/Resources/ba.png");
    ResourceDiscardInfo* c = Track(u"/Resources/c@.png");
    EXPECT_NE(ba, c);
    EXPECT_EQ(Track(u"/Resources/ba.png"), ba);
    EXPECT_EQ(Track(u"/Resources/c@.png"), c);
    // DocumentResources holds several records under one hash key, so count, not size, shows that
    // both exist.
    EXPECT_EQ(manager.DocumentResources().count(ba->_ulHashCode), 2u);

    CComPtr<IFixedPage> page = run.Arrive(u"/Documents/1/Pages/1.fpage", {});
    ResourceDiscardInfo* found = nullptr;
    // Locating through a page still picks the record whose full name matches, not the first one in
    // the bucket.
    EXPECT_EQ(manager.LocateResourceDiscardInfoItem(CHeapWString(u"/Resources/c@.png"), &found, page), S_OK);
    EXPECT_EQ(found, c);
}

TEST_F(DiscardRecords, RelativeReferencesAreQualifiedAgainstThePage)
{
    CComPtr<IFixedPage> page = run.Arrive(u"/Documents/1/Pages/3.fpage", {});
    ResourceDiscardInfo* beside = Track(u"/Documents/1/Pages/img.png");
    ResourceDiscardInfo* shared = Track(u"/Documents/1/Resources/img.png");
    // Another record in the bucket of the relative text itself must not stop the qualification.
    Track(u"c@.png");

    // Each reference is resolved for /Documents/1/Pages/3.fpage; a null expected value marks the
    // ba.png case, which is checked by name because its record is made only after this table.
    const struct {
        const char16_t* reference;
        ResourceDiscardInfo* expected;
    } cases[] = {
        {u"img.png", beside},
        {u"./img.png", beside},
        {u"../Resources/img.png", shared},
        {u"ba.png", nullptr},
        {u"/Documents/1/Resources/IMG.png", shared},
    };
    // "ba.png" hashes like the literal "c@.png" record above, yet it must resolve to this record
    // qualified against the page's folder.
    Track(u"/Documents/1/Pages/ba.png");
    for (const auto& test : cases) {
        SCOPED_TRACE(platform::text::ToUtf8(test.reference));
        ResourceDiscardInfo* found = nullptr;
        EXPECT_EQ(manager.AttemptToLocateResourceDiscardInfoItem(CHeapWString(test.reference), &found, page), S_OK);
        ASSERT_NE(found, nullptr);
        if (test.expected != nullptr) {
            EXPECT_EQ(found, test.expected);
        } else {
            EXPECT_EQ(Text(found->_cstrImageURI), u"/Documents/1/Pages/ba.png");
        }
    }
}

TEST_F(DiscardRecords, UntrackedReferencesFailWithoutCreatingARecord)
{
    CComPtr<IFixedPage> page = run.Arrive(u"/Documents/1/Pages/1.fpage", {});
    const size_t before = manager.DocumentResources().size();
    ResourceDiscardInfo* found = nullptr;
    // A miss is reported in two ways: Locate gives E_UNEXPECTED and AttemptToLocate gives E_FAIL;
    // neither adds a record.
    EXPECT_EQ(manager.LocateResourceDiscardInfoItem(CHeapWString(u"../Resources/missing.png"), &found, page), E_UNEXPECTED);
    EXPECT_EQ(manager.AttemptToLocateResourceDiscardInfoItem(CHeapWString(u"missing.png"), &found, page), E_FAIL);
    EXPECT_EQ(manager.AttemptToLocateResourceDiscardInfoItem(CHeapWString(u"../../../../x.png"), &found, page), E_FAIL);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(manager.DocumentResources().size(), before);
}

TEST_F(DiscardRecords, AliasNamesKeepFolderAndExtensionWithANewGuid)
{
    // The first URI is listed twice, so three distinct names show that each call draws a new GUID.
    std::set<std::u16string> names;
    for (const char16_t* uri : {u"/Documents/1/Resources/Images/photo.jpg", u"/Documents/1/Resources/Images/photo.jpg",
                                u"/Resources/font.odttf"}) {
        CHeapWString alias;
        ASSERT_EQ(manager.CreateNewPartAliasName(CHeapWString(uri), alias), S_OK);
        const std::u16string name = Text(alias);
        const std::u16string source(uri);
        // For /Resources/font.odttf, folder = 11 and the extension is 6 characters, so the alias
        // must be 11 + 36 + 6 = 53 characters long.
        const size_t folder = source.rfind(u'/') + 1;
        const size_t dot = source.rfind(u'.');
        EXPECT_EQ(name.substr(0, folder), source.substr(0, folder));
        EXPECT_EQ(name.size(), folder + 36 + (source.size() - dot));
        EXPECT_EQ(name.substr(folder + 36), source.substr(dot));
        for (size_t i = folder; i < folder + 36; ++i) {
            const char16_t c = name[i];
            // The 36 characters form a GUID without braces: dashes at offsets 8, 13, 18 and 23,
            // upper-case hex everywhere else.
            const bool dash = i - folder == 8 || i - folder == 13 || i - folder == 18 || i - folder == 23;
            EXPECT_TRUE(dash ? c == u'-' : ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) << platform::text::ToUtf8(name);
        }
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 3u);

    CHeapWString alias;
    const std::u16string tooLong = u"/Resources/" + std::u16string(260, u'a') + u".png";
    EXPECT_EQ(manager.CreateNewPartAliasName(CHeapWString(tooLong.c_str()), alias), E_FAIL);
}

// The module count rises with each reference held, not each object: one for new, one more for
// QueryInterface; FilterDllCanUnloadNow reports S_FALSE until all of them are released.
TEST(DiscardControlPart, ModuleCountFollowsLiveReferences)
{
    const LONG before = ModuleObjectCount;
    EXPECT_EQ(FilterDllCanUnloadNow(), S_OK);
    auto* control = new DiscardControl();
    EXPECT_EQ(ModuleObjectCount, before + 1);
    EXPECT_EQ(FilterDllCanUnloadNow(), S_FALSE);

    BSTR sentinel = nullptr;
    BSTR part = nullptr;
    // Before any Set, both properties come back as empty strings that the caller frees.
    EXPECT_EQ(control->GetDiscardProperties(&sentinel, &part), S_OK);
    EXPECT_EQ(Text(sentinel), u"");
    EXPECT_EQ(Text(part), u"");
    SysFreeString(sentinel);
    SysFreeString(part);
    EXPECT_EQ(control->GetDiscardProperties(nullptr, &part), E_POINTER);

    control->SetDiscardProperties(CHeapWString(u"/Documents/1/Pages/2.fpage"), CHeapWString(u"/Resources/a.png"));
    IUnknown* held = nullptr;  // a later stage keeps its own reference
    ASSERT_EQ(control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&held)), S_OK);
    EXPECT_EQ(held, static_cast<IUnknown*>(control));
    void* other = reinterpret_cast<void*>(1);
    // The out pointer is preset to a non-null value to prove that a refused interface clears it.
    EXPECT_EQ(control->QueryInterface(__uuidof(IPartBase), &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(ModuleObjectCount, before + 2);

    // From here the object lives only through held, so the values set earlier must still read back
    // through it.
    control->Release();  // the filter drops its reference after sending
    EXPECT_EQ(FilterDllCanUnloadNow(), S_FALSE);
    CComQIPtr<IPartDiscardControl> discard(held);
    ASSERT_TRUE(discard);
    EXPECT_EQ(discard->GetDiscardProperties(&sentinel, &part), S_OK);
    EXPECT_EQ(Text(sentinel), u"/Documents/1/Pages/2.fpage");
    EXPECT_EQ(Text(part), u"/Resources/a.png");
    SysFreeString(sentinel);
    SysFreeString(part);
    discard.Release();
    EXPECT_EQ(FilterDllCanUnloadNow(), S_FALSE);
    held->Release();
    EXPECT_EQ(ModuleObjectCount, before);
    EXPECT_EQ(FilterDllCanUnloadNow(), S_OK);
}

}  // namespace
