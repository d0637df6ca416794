/*
 * Checks CStdStringList and the SortedList template beneath it, which keep items sorted as Add
 * inserts them. The constructor's number changes whether case is ignored and whether an equal item
 * is refused, as the cases with 0, 1 and 17 show. Items copies a list into a vector so that a
 * whole order can be compared at once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "stdstringlist.h"

namespace {

std::vector<CStdStr> Items(const SortedList<CStdStr>& list) { return {list.begin(), list.end()}; }

TEST(StdStringList, UniqueCaseInsensitiveListRefusesAnotherSpelling)
{
    // With 1, EN counts as equal to en, so Add returns false and keeps one entry, and Contains
    // ignores case as well.
    CStdStringList list(1);
    EXPECT_TRUE(list.Add("en"));
    EXPECT_FALSE(list.Add("EN"));
    EXPECT_TRUE(list.Add("de"));
    EXPECT_TRUE(list.Contains("De"));
    EXPECT_FALSE(list.Contains("fr"));
    EXPECT_EQ(Items(list), (std::vector<CStdStr>{"de", "en"}));
}

TEST(StdStringList, CaseSensitiveListKeepsBothSpellingsInByteOrder)
{
    // With 17, both spellings are kept and ordered by bytes, so capital E (0x45) comes before e
    // (0x65).
    CStdStringList list(17);
    EXPECT_TRUE(list.Add("en"));
    EXPECT_TRUE(list.Add("EN"));
    EXPECT_EQ(Items(list), (std::vector<CStdStr>{"EN", "en"}));
    EXPECT_TRUE(list.Contains("EN"));
    EXPECT_FALSE(list.Contains("En"));
}

TEST(StdStringList, HighBytesSortFirstWithoutCaseButLastByBytes)
{
    // Without case, the high byte sorts first as a negative signed char, the same rule
    // CompareStringsNoCase follows. A plain SortedList places it after a.
    CStdStringList noCase(0);
    noCase.Add("a");
    noCase.Add("\xC9");
    EXPECT_EQ(noCase.front(), "\xC9");
    SortedList<CStdStr> bytes;
    bytes.Add("a");
    bytes.Add("\xC9");
    EXPECT_EQ(bytes.front(), "a");
}

// Elements that compare equal by key but are told apart by their payload.
struct Keyed {
    int key;
    int payload;
};
class KeyedList : public SortedList<Keyed> {
public:
    using SortedList<Keyed>::SortedList;
    // Only the key decides order, so items with equal keys show where Add places a newcomer.
    int Compare(const Keyed& a, const Keyed& b) const override { return a.key - b.key; }
};

TEST(SortedList, NewcomerStandsBeforeItsEquals)
{
    KeyedList list(0);
    list.Add({2, 1});
    list.Add({1, 2});
    list.Add({2, 3});
    list.Add({3, 4});
    std::vector<int> payloads;
    for (const Keyed& k : list) payloads.push_back(k.payload);
    // Add inserts ahead of existing equals, so {2,3} lands before {2,1}, giving payloads 2, 3, 1,
    // 4. Contains matches on the key alone and ignores the payload.
    EXPECT_EQ(payloads, (std::vector<int>{2, 3, 1, 4}));
    EXPECT_TRUE(list.Contains({3, 0}));
    EXPECT_FALSE(list.Contains({0, 0}));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
}

}  // namespace
