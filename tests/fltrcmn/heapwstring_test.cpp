/*
 * Tests how CHeapWString grows, lives and edits. A string gets its block lazily: without one,
 * GetHeader and GetCapacity throw E_PENDING, while reading its text or copying from it first gives
 * it an empty 128-unit block. Capacities are 128 times a power of two. A request past the limit
 * throws E_OUTOFMEMORY and leaves the string as it was. Editing calls are checked at their index
 * bounds and with the string's own text as the argument.
 */
#include "heapwstring.h"

#include <climits>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "thrownhresult.h"

namespace {

std::u16string Text(const CHeapWString& s) { return s.GetString(); }

TEST(HeapWStringCapacityTest, GrowsBy128TimesPowersOfTwo)
{
    // Capacity is the smallest 128·2^k strictly above the request, so 127 gives 128 and 128 gives
    // 256. A later, smaller Reserve never lowers it: 255 then 255 stays 256.
    struct Case {
        std::optional<size_t> first;  // an earlier Reserve, if any
        size_t request;
        UINT expected;
    } const cases[] = {
        {std::nullopt, 0, 128},   {std::nullopt, 127, 128}, {std::nullopt, 128, 256},
        {std::nullopt, 1000, 1024}, {127, 300, 512},         {255, 255, 256},
        {255, 256, 512},           {127, 127, 128},
    };
    for (const Case& c : cases) {
        CHeapWString s;
        if (c.first) s.Reserve(*c.first);
        s.Reserve(c.request);
        EXPECT_EQ(s.GetCapacity(), c.expected) << "first " << c.first.value_or(0) << " request " << c.request;
    }
}

TEST(HeapWStringCapacityTest, PreallocateAndEnsureBuffer)
{
    struct Case {
        int count;
        UINT expected;
    } const cases[] = {{-5, 128}, {0, 128}, {126, 128}, {127, 256}};
    for (const Case& c : cases) {
        CHeapWString s;
        s.Preallocate(c.count);
        EXPECT_EQ(s.GetCapacity(), c.expected) << c.count;
    }
    CHeapWString s;
    s.EnsureBuffer();
    EXPECT_EQ(s.GetCapacity(), 128u);
    EXPECT_EQ(Text(s), u"");
}

TEST(HeapWStringCapacityTest, GrowingKeepsTheText)
{
    CHeapWString s(u"keep me");
    s.Reserve(5000);
    // 5000 rounds up to 128·64 = 8192, and the old text is carried into the new block.
    EXPECT_EQ(s.GetCapacity(), 8192u);
    EXPECT_EQ(Text(s), u"keep me");
}

TEST(HeapWStringCapacityTest, RequestsPastTheCapacityLimitFailCleanly)
{
    // Each request is beyond what the block may hold, from 0x40000000 units up to sizes that would
    // wrap, such as SIZE_MAX.
    const std::function<void(CHeapWString&)> requests[] = {
        [](CHeapWString& s) { s.Reserve(0xFFFFFFFFu); },
        [](CHeapWString& s) { s.Reserve(0x40000000u); },
        [](CHeapWString& s) { s.Reserve(SIZE_MAX); },
        [](CHeapWString& s) { s.Preallocate(INT_MAX); },
        [](CHeapWString& s) { s.Assign(u"x", SIZE_MAX); },
    };
    for (const auto& request : requests) {
        CHeapWString s(u"keep");
        EXPECT_EQ(ThrownHResult([&] { request(s); }), E_OUTOFMEMORY);
        EXPECT_EQ(Text(s), u"keep");
        // The failure leaves the existing 128-unit block, not a partly grown one.
        EXPECT_EQ(s.GetCapacity(), 128u);

        CHeapWString empty;
        EXPECT_EQ(ThrownHResult([&] { request(empty); }), E_OUTOFMEMORY);
        EXPECT_EQ(ThrownHResult([&] { empty.GetHeader(); }), E_PENDING) << "no block after a failed request";
    }
}

TEST(HeapWStringTest, WithoutBlock)
{
    CHeapWString never;
    EXPECT_EQ(ThrownHResult([&] { never.GetHeader(); }), E_PENDING);
    EXPECT_EQ(ThrownHResult([&] { never.GetCapacity(); }), E_PENDING);

    CHeapWString fromNull(nullptr);
    EXPECT_EQ(ThrownHResult([&] { fromNull.GetCapacity(); }), E_PENDING);
    EXPECT_EQ(fromNull.GetLength(), 0) << "reading gives it an empty block";
    EXPECT_EQ(fromNull.GetCapacity(), 128u);

    CHeapWString fromEmpty(u"");
    EXPECT_EQ(fromEmpty.GetCapacity(), 128u);

    CHeapWString freed(u"abc");
    freed.Free();
    EXPECT_EQ(ThrownHResult([&] { freed.GetHeader(); }), E_PENDING);
    // Reading after Free returns empty text instead of throwing.
    EXPECT_EQ(Text(freed), u"");
}

TEST(HeapWStringTest, CopyAndMoveConstruction)
{
    CHeapWString never;
    CHeapWString copy(never);
    EXPECT_EQ(never.GetCapacity(), 128u) << "the source gets an empty block";
    EXPECT_EQ(Text(copy), u"");

    CHeapWString source(u"text");
    CHeapWString second(source);
    EXPECT_EQ(Text(second), u"text");
    // The copy owns a separate block, so changing one string cannot change the other.
    EXPECT_NE(second.GetString(), source.GetString());

    CHeapWString moved(std::move(second));
    EXPECT_EQ(Text(moved), u"text");
}

TEST(HeapWStringTest, FindAtTheBoundaries)
{
    const WCHAR* text = u"abcab";
    // An empty pattern matches at any start up to the length, so at 5 it returns 5 but at 6 it
    // gives -1. Null arguments also give -1. Positions count UTF-16 units, so the surrogate pair
    // takes two and "x" is found at 2.
    struct Case {
        const WCHAR* text;
        const WCHAR* sub;
        int start;
        int expected;
    } const cases[] = {
        {text, u"ab", 0, 0},     {text, u"ab", 1, 3},    {text, u"ab", 4, -1},  {text, u"abcab", 0, 0},
        {text, u"abcabx", 0, -1}, {text, u"b", 5, -1},    {text, u"", 5, 5},     {text, u"", 2, 2},
        {text, u"", 6, -1},      {text, u"b", 6, -1},    {text, u"a", -1, -1},  {text, nullptr, 0, -1},
        {nullptr, u"a", 0, -1},  {u"", u"", 0, 0},        {u"\xD83D\xDE00x", u"x", 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CHeapWString::Find(c.text, c.sub, c.start), c.expected)
            << (c.sub ? std::u16string(c.sub).size() : 99) << " at " << c.start;
    }
}

TEST(HeapWStringTest, GetAtAtTheBoundaries)
{
    const CHeapWString s(u"abc");
    struct Case {
        int index;
        WCHAR expected;
        HRESULT thrown;
    } const cases[] = {{0, u'a', S_OK}, {2, u'c', S_OK}, {3, 0, S_OK}, {4, 0, E_INVALIDARG}, {-1, 0, E_INVALIDARG}};
    for (const Case& c : cases) {
        WCHAR got = u'?';
        EXPECT_EQ(ThrownHResult([&] { got = s.GetAt(c.index); }), c.thrown) << c.index;
        if (c.thrown == S_OK) {
            EXPECT_EQ(got, c.expected) << c.index;
        }
    }
}

TEST(HeapWStringTest, InsertAtTheBoundaries)
{
    // Insert returns the new length. An index past the end inserts nothing (6 gives 5), an empty
    // text changes nothing, and a negative index or null text throws and keeps the text.
    struct Case {
        int index;
        const WCHAR* inserted;
        const WCHAR* expected;
        int result;
        HRESULT thrown;
    } const cases[] = {
        {0, u"X", u"Xabcde", 6, S_OK},     {2, u"XY", u"abXYcde", 7, S_OK}, {5, u"XY", u"abcdeXY", 7, S_OK},
        {6, u"X", u"abcde", 5, S_OK},      {2, u"", u"abcde", 5, S_OK},     {-1, u"X", u"abcde", 0, E_INVALIDARG},
        {0, nullptr, u"abcde", 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        CHeapWString s(u"abcde");
        int result = -99;
        EXPECT_EQ(ThrownHResult([&] { result = s.Insert(c.index, c.inserted); }), c.thrown) << c.index;
        if (c.thrown == S_OK) {
            EXPECT_EQ(result, c.result) << c.index;
        }
        EXPECT_EQ(Text(s), c.expected) << c.index;
    }
}

TEST(HeapWStringTest, DeleteAtTheBoundaries)
{
    // Delete returns the new length. A negative index starts at 0 with the count unchanged, so -3,
    // 2 removes "ab", and a negative count removes nothing. A range that runs past the end, a
    // start past the end or INT_MAX throws.
    struct Case {
        int index;
        int count;
        const WCHAR* expected;
        int result;
        HRESULT thrown;
    } const cases[] = {
        {2, 3, u"ab", 2, S_OK},           {0, 5, u"", 0, S_OK},
        {5, 0, u"abcde", 5, S_OK},        {-3, 2, u"cde", 3, S_OK},
        {1, -2, u"abcde", 5, S_OK},       {3, 3, u"abcde", 0, E_INVALIDARG},
        {6, 0, u"abcde", 0, E_INVALIDARG}, {INT_MAX, INT_MAX, u"abcde", 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        CHeapWString s(u"abcde");
        int result = -99;
        EXPECT_EQ(ThrownHResult([&] { result = s.Delete(c.index, c.count); }), c.thrown) << c.index << "," << c.count;
        if (c.thrown == S_OK) {
            EXPECT_EQ(result, c.result) << c.index << "," << c.count;
        }
        EXPECT_EQ(Text(s), c.expected) << c.index << "," << c.count;
    }
}

TEST(HeapWStringTest, InsertGrowsTheBlock)
{
    CHeapWString s(std::u16string(100, u'a').c_str());
    // The 200 units exceed 128, so the block grows to the next step, 256, and the inserted text
    // sits between the two halves.
    EXPECT_EQ(s.Insert(50, std::u16string(100, u'b').c_str()), 200);
    EXPECT_EQ(s.GetCapacity(), 256u);
    EXPECT_EQ(Text(s), std::u16string(50, u'a') + std::u16string(100, u'b') + std::u16string(50, u'a'));
}

TEST(HeapWStringTest, CompareIsOrdinalOverUnsignedUnits)
{
    // Units compare as unsigned values, so 0xFFFF sorts after 'a' and 'B' before 'a', and a prefix
    // sorts before its longer text. The expected results are exactly -1, 0 and 1.
    struct Case {
        const WCHAR* a;
        const WCHAR* b;
        int expected;
        HRESULT thrown;
    } const cases[] = {
        {u"a", u"b", -1, S_OK},      {u"b", u"a", 1, S_OK},       {u"abc", u"abc", 0, S_OK},
        {u"", u"a", -1, S_OK},       {u"ab", u"a", 1, S_OK},      {u"\xFFFF", u"a", 1, S_OK},
        {u"B", u"a", -1, S_OK},      {u"a", nullptr, 0, E_FAIL},  {nullptr, u"a", 0, E_FAIL},
    };
    for (const Case& c : cases) {
        int result = -99;
        EXPECT_EQ(ThrownHResult([&] { result = CHeapWString::Compare(c.a, c.b); }), c.thrown);
        if (c.thrown == S_OK) {
            EXPECT_EQ(result, c.expected);
        }
    }
}

TEST(HeapWStringTest, EqualityOperators)
{
    const CHeapWString s(u"abc");
    EXPECT_TRUE(s.Equals(u"abc"));
    EXPECT_TRUE(s == u"abc");
    EXPECT_TRUE(s != u"abd");
    EXPECT_TRUE(s == CHeapWString(u"abc"));
    EXPECT_TRUE(s != CHeapWString());
    // A null pointer throws E_FAIL instead of comparing unequal.
    EXPECT_EQ(ThrownHResult([&] { (void)(s != nullptr); }), E_FAIL);
}

TEST(HeapWStringTest, AssignCopiesAtMostCountCharacters)
{
    // Count, not the copied length, sets the capacity: count 128 of "abc" copies 3 units yet needs
    // 256. Null text leaves the old text.
    struct Case {
        const WCHAR* text;
        size_t count;
        const WCHAR* expected;
        UINT capacity;
    } const cases[] = {
        {u"abcdef", 3, u"abc", 128},
        {u"ab", 5, u"ab", 128},
        {u"abc", 0, u"", 128},
        {u"abc", 128, u"abc", 256},
        {nullptr, 3, u"old", 128},
    };
    for (const Case& c : cases) {
        CHeapWString s(u"old");
        s.Assign(c.text, c.count);
        EXPECT_EQ(Text(s), c.expected) << c.count;
        EXPECT_EQ(s.GetCapacity(), c.capacity) << c.count;
    }
}

TEST(HeapWStringTest, AssignmentOperators)
{
    CHeapWString s(u"abc");
    s = u"xyz";
    EXPECT_EQ(Text(s), u"xyz");
    s = u"";
    EXPECT_EQ(Text(s), u"");

    CHeapWString t(u"keep");
    // A null pointer and a source without a block both throw E_FAIL before the target changes.
    EXPECT_EQ(ThrownHResult([&] { t = static_cast<const WCHAR*>(nullptr); }), E_FAIL);
    EXPECT_EQ(Text(t), u"keep");
    const CHeapWString never;
    EXPECT_EQ(ThrownHResult([&] { t = never; }), E_FAIL) << "a string without a block has no text to assign";
    EXPECT_EQ(Text(t), u"keep");

    t = CHeapWString(u"other");
    EXPECT_EQ(Text(t), u"other");
    const CHeapWString& same = t;  // named apart, so that no compiler takes the test for a slip
    // Assigning the string to itself keeps its text.
    t = same;
    EXPECT_EQ(Text(t), u"other");
}

TEST(HeapWStringTest, OwnTextAsArgument)
{
    // Each case reads from the string's own block while changing it. The results show the source
    // is read before it is overwritten, even when Append has to grow the block.
    CHeapWString assigned(u"abcdef");
    assigned = assigned.GetString() + 2;
    EXPECT_EQ(Text(assigned), u"cdef");

    CHeapWString appended(std::u16string(100, u'a').c_str());
    appended.Append(appended);  // grows the block while reading from it
    EXPECT_EQ(Text(appended), std::u16string(200, u'a'));

    CHeapWString inserted(u"abc");
    EXPECT_EQ(inserted.Insert(1, inserted.GetString() + 1), 5);
    EXPECT_EQ(Text(inserted), u"abcbc");

    CHeapWString part(std::u16string(200, u'z').c_str());
    // A count of 300 exceeds the 150 units left after offset 50, so copying stops at the
    // terminator.
    part.Assign(part.GetString() + 50, 300);
    EXPECT_EQ(Text(part), std::u16string(150, u'z'));
}

TEST(HeapWStringTest, Append)
{
    CHeapWString s;
    s.Append(u"ab");
    // Null and empty text append nothing.
    s.Append(nullptr);
    s.Append(u"");
    s.Append(u"cd");
    EXPECT_EQ(Text(s), u"abcd");
    s.Append(std::u16string(124, u'x').c_str());
    EXPECT_EQ(s.GetLength(), 128);
    // The 4 + 124 = 128 units no longer fit the first 128-unit block, so it grows to 256.
    EXPECT_EQ(s.GetCapacity(), 256u);
}

TEST(HeapWStringTest, FormatCountsReservesAndReplaces)
{
    CHeapWString s(u"old");
    // Format returns the written length and replaces the old text.
    EXPECT_EQ(s.Format(u"%s-%d", u"abc", 42), 6);
    EXPECT_EQ(Text(s), u"abc-42");
    EXPECT_EQ(s.GetCapacity(), 128u);

    // The zero padding makes 200 units, so the block grows to 256.
    EXPECT_EQ(s.Format(u"%0200d", 7), 200);
    EXPECT_EQ(s.GetLength(), 200);
    EXPECT_EQ(s.GetAt(199), u'7');
    EXPECT_EQ(s.GetCapacity(), 256u);

    EXPECT_EQ(s.Format(u"%s", u""), 0);
    EXPECT_EQ(Text(s), u"");
    EXPECT_EQ(s.GetCapacity(), 256u) << "formatting does not shrink the block";

    CHeapWString self(u"ab");
    // Both arguments point into the string's own text, and both come out intact in the result.
    EXPECT_EQ(self.Format(u"<%s|%s>", self.GetString(), self.GetString()), 7);
    EXPECT_EQ(Text(self), u"<ab|ab>");

    CHeapWString keep(u"keep");
    // A null format throws E_INVALIDARG and keeps the text.
    EXPECT_EQ(ThrownHResult([&] { keep.Format(nullptr); }), E_INVALIDARG);
    EXPECT_EQ(Text(keep), u"keep");
}

TEST(HeapWStringTest, StringLength)
{
    EXPECT_EQ(CHeapWString::StringLength(nullptr), 0u);
    EXPECT_EQ(CHeapWString::StringLength(u""), 0u);
    // Length counts UTF-16 units up to the terminator, so the surrogate pair counts 2, and null
    // counts 0.
    EXPECT_EQ(CHeapWString::StringLength(u"a\xD83D\xDE00"), 3u);
}

}  // namespace
