// Narrow path text in the double-byte code pages: a "\" (0x5C) that is the second byte of a
// character (表 in 932, 乗 in 936, 許 in 950) separates nothing; the same bytes in a single-byte
// page are two characters.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/dbcs.h"

namespace {

// Each row says whether the byte leads a two-byte character. The 932 rows test both edges of its
// lead ranges, 0x81–0x9F and 0xE0–0xFC, and 1252 and 65001 have no lead bytes.
TEST(TextDbcs, LeadBytesFollowEachCodePage)
{
    const struct {
        UINT codePage;
        BYTE byte;
        bool lead;
    } cases[] = {
        {932, 0x80, false}, {932, 0x81, true}, {932, 0x9F, true}, {932, 0xA0, false}, {932, 0xDF, false},
        {932, 0xE0, true},  {932, 0xFC, true}, {932, 0xFD, false}, {936, 0x81, true}, {936, 0xFE, true},
        {936, 0xFF, false}, {949, 0x81, true}, {950, 0xA1, true},  {950, 0x80, false}, {1252, 0x95, false},
        {65001, 0xE6, false},
    };
    for (const auto& c : cases) {
        // Any nonzero BOOL counts as a lead.
        EXPECT_EQ(IsDBCSLeadByteEx(c.codePage, c.byte) != FALSE, c.lead) << c.codePage << " " << int(c.byte);
    }
}

// The searches go by character. In "C:\表\" under 932, lead 0x95 at index 3 takes the 0x5C at 4, so
// the last separator is at 5; in 1252, index 4 is a separator of its own.
TEST(TextDbcs, SeparatorsAreFoundByCharacter)
{
    using platform::text::EndsWithAnsiChar;
    using platform::text::FindAnsiCharOf;
    using platform::text::FindLastAnsiCharOf;
    const struct {
        const char* what;
        UINT codePage;
        std::string text;
        std::size_t first;  // of "\" from the start
        // of either "\" or "/"
        std::size_t last;
        bool endsWithSeparator;
    } cases[] = {
        {"表 at the end (932)", 932, "C:\\\x95\x5C", 2, 2, false},
        {"表 then a separator (932)", 932, "C:\\\x95\x5C\\", 2, 5, true},
        {"a folder 表 and a file (932)", 932, "\x95\x5Cx\\y", 3, 3, false},
        {"ソフト, 0x5C in the middle (932)", 932, "\x83\x5C\x83\x74\x83\x67\\", 6, 6, true},
        {"表 only (932)", 932, "\x95\x5C", std::string::npos, std::string::npos, false},
        {"乗 (936)", 936, "a\\\x81\x5C", 1, 1, false},
        {"許 (950)", 950, "\xB3\x5C\\", 2, 2, true},
        {"the same bytes in 1252 are two characters", 1252, "C:\\\x95\x5C", 2, 4, true},
        {"a lead byte at the very end", 932, "x\\\x95", 1, 1, false},
    };
    // A lead byte with nothing after it, as in the last row, changes no result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindAnsiCharOf(c.text, "\\", 0, c.codePage), c.first);
        EXPECT_EQ(FindLastAnsiCharOf(c.text, "\\/", c.codePage), c.last);
        EXPECT_EQ(EndsWithAnsiChar(c.text, '\\', c.codePage), c.endsWithSeparator);
    }
    // Trailing separators are dropped by character, however many there are.
    const struct {
        const char* what;
        UINT codePage;
        std::string text;
        // Bytes at the front that are never trimmed, such as a drive root "C:\".
        std::size_t keep;
        std::size_t length;
    } trims[] = {
        {"一覧表 (932)", 932, "C:\\\x88\xEA\x97\x97\x95\x5C", 0, 9},
        {"一覧表 and two separators (932)", 932, "C:\\\x88\xEA\x97\x97\x95\x5C\\\\", 0, 9},
        {"the same bytes in 1252", 1252, "C:\\\x88\xEA\x97\x97\x95\x5C\\\\", 0, 8},
        {"a drive root kept", 1252, "C:\\\\\\", 3, 3},
        {"shorter than what is kept", 1252, "C:", 3, 2},
        {"separators only", 932, "\\\\\\", 0, 0},
    };
    // With two trailing separators, 11 bytes fall to 9, keeping 表's second byte 0x5C at index 8.
    // In 1252 that byte goes as well, leaving 8.
    for (const auto& t : trims) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(platform::text::LengthWithoutTrailingAnsiChar(t.text, '\\', t.keep, t.codePage), t.length);
    }
    // A search that starts after a found separator goes on from there.
    const std::string path = "\\\\\x95\x5C\\share\\x";
    // From index 2 the search meets lead 0x95, passes its second byte at 3 and finds 4; from 5 it
    // finds 10.
    EXPECT_EQ(FindAnsiCharOf(path, "\\", 2, 932), 4u);
    EXPECT_EQ(FindAnsiCharOf(path, "\\", 5, 932), 10u);
}

// After lead 0x83, the bytes 0x46 and 0x66 are second bytes and stay. 0xB1 is a single-byte
// character in 932, so the 0x41 after it lowers.
TEST(TextDbcs, CaseChangesOnlyLettersThatAreCharactersOfTheirOwn)
{
    using platform::text::AsciiLowerByCharacter;
    using platform::text::AsciiUpperByCharacter;
    const struct {
        const char* what;
        UINT codePage;
        std::string text;
        std::string lower;
        std::string upper;
    } cases[] = {
        {"ェ keeps its second byte F (932)", 932, "\x83\x46X", "\x83\x46x", "\x83\x46X"},
        {"デ keeps its second byte f (932)", 932, "\x83\x66x", "\x83\x66x", "\x83\x66X"},
        {"a letter after a half-width katakana (932)", 932, "\xB1\x41", "\xB1\x61", "\xB1\x41"},
        {"a second byte a (936)", 936, "\x81\x61" "A", "\x81\x61" "a", "\x81\x61" "A"},
        {"the same bytes in 1252 are three characters", 1252, "\x83\x46X", "\x83\x66x", "\x83\x46X"},
        {"UTF-8 has no ASCII byte inside a character", 65001, "\xE3\x81\x82" "A", "\xE3\x81\x82" "a", "\xE3\x81\x82" "A"},
        {"a lead byte at the very end", 932, "A\x83", "a\x83", "A\x83"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AsciiLowerByCharacter(c.text, c.codePage), c.lower);
        // Upper runs on the lowered text, so the way back is checked too.
        EXPECT_EQ(AsciiUpperByCharacter(c.lower, c.codePage), c.upper);
    }
}

}  // namespace
