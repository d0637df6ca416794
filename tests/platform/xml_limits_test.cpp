// The markup limits that keep every XML read linear in its size: read as libxml2 reads the bytes
// (UTF-8 or UTF-16, in pieces cut anywhere), they refuse what libxml2 would spend quadratic time
// on, and nothing that it reads in one pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xml/markup_limits.h"
#include "xml_test_support.h"

namespace {

using platform::xml::kMaxAttributesPerElement;
using platform::xml::kMaxNamespacesInScope;
using platform::xml::MarkupLimits;
using xmltest::Utf16;
using xmltest::Utf16TurningBigEndian;

// " a1=\"1\" a2=\"1\" ..." (or declarations " xmlns:n1=\"u\" ...") for K in first..last.
std::string Attributes(size_t first, size_t last, const char* name = "a")
{
    std::string text;
    for (size_t k = first; k <= last; ++k) text += std::string(" ") + name + std::to_string(k) + "=\"1\"";
    return text;
}
std::string Declarations(size_t first, size_t last)
{
    return Attributes(first, last, "xmlns:n");
}


// What the limits say of the bytes given in pieces of `step` bytes: empty when they pass.
std::string Refusal(const std::string& bytes, size_t step, MarkupLimits::Input input = MarkupLimits::Input::Document)
{
    MarkupLimits limits(input);
    for (size_t at = 0; at < bytes.size(); at += step) {
        if (!limits.Scan(bytes.data() + at, std::min(step, bytes.size() - at))) {
            EXPECT_FALSE(limits.Problem().empty());
            EXPECT_FALSE(limits.Scan("<a/>"));  // refused for good
            return limits.Problem();
        }
    }
    EXPECT_TRUE(limits.Problem().empty());
    return {};
}

TEST(MarkupLimitsTest, RefusesJustBeyondEachLimitWhereverTheBytesAreCut)
{
    const size_t most = kMaxAttributesPerElement;
    const size_t inScope = kMaxNamespacesInScope;
    const struct {
        const char* what;
        std::string document;
        const char* refusal;  // a part of the problem; null when it passes
    } cases[] = {
        {"the most attributes", "<r" + Attributes(1, most) + "/>", nullptr},
        {"one more", "<r" + Attributes(1, most + 1) + "/>", "the element r has more than 256 attributes"},
        {"attributes and declarations together", "<p:r xmlns:p='u'" + Attributes(1, most) + "/>", "the element p:r has more"},
        {"the most declarations", "<r" + Declarations(1, inScope) + "/>", nullptr},
        {"declarations in scope from the ancestors", "<r" + Declarations(1, 200) + "><c" + Declarations(201, inScope + 1) + "/></r>",
         "the element c has more than 256 namespace declarations in scope"},
        {"a default namespace counts", "<r xmlns='u'" + Declarations(2, inScope) + "><c xmlns='v'/></r>", "in scope"},
        {"declarations go out of scope at the end tag",
         "<r" + Declarations(1, 200) + "><c" + Declarations(201, inScope) + "></c><c" + Declarations(201, inScope) + "/></r>", nullptr},
        {"nested ones stay in scope",
         "<r" + Declarations(1, 128) + "><c" + Declarations(129, 255) + "><d xmlns:x='u'/><d xmlns:y='u' xmlns:z='u'/></c></r>",
         "the element d has more"},
        {"values with markup characters do not end the tag",
         "<r a0='\">/>'" + Attributes(1, most) + " z=\"'/>\"/>", "the element r has more"},
        {"\"<\" in a value starts a tag, as the parser takes it", "<r a=\"<e" + Attributes(1, most + 1) + ">\"/>", "the element e has more"},
        {"markup in comments, sections, instructions and the document type is not counted",
         "<!DOCTYPE r [<!ENTITY e \"<e" + Attributes(1, most + 1) + ">]>\"><!-- <e" + Attributes(1, most + 1) +
             "> --><?pi <e" + Attributes(1, most + 1) + "> ?>]><r><![CDATA[<e" + Attributes(1, most + 1) + ">]]></r>",
         nullptr},
        {"after the document type, start tags count", "<!DOCTYPE r [<!ATTLIST r a CDATA '>]'>]><r" + Attributes(1, most + 1) + "/>",
         "the element r has more"},
        {"a declared encoding that keeps markup in ASCII", "<?xml version='1.0' encoding='windows-1252'?><r/>", nullptr},
        {"Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone='yes'?><r/>", nullptr},
        {"ISO-8859-15", "<?xml version='1.0' encoding='iso-8859-15'?><r/>", nullptr},
        {"UTF-7", "<?xml version='1.0' encoding='UTF-7'?><r/>", nullptr},
        {"ISO-2022-JP", "<?xml version='1.0' encoding='ISO-2022-JP'?><r/>", nullptr},
        {"an EBCDIC set, in which the parser reads on", "<?xml version='1.0' encoding='IBM037'?><r/>", nullptr},
        {"an encoding the parser has no converter for", "<?xml version='1.0' encoding='X-NO-SUCH'?><r/>",
         "the document's encoding \"X-NO-SUCH\" is not supported"},
    };
    for (const auto& test : cases) {
        for (size_t step : {size_t(1), size_t(3), test.document.size()}) {
            SCOPED_TRACE(std::string(test.what) + ", pieces of " + std::to_string(step));
            const std::string refusal = Refusal(test.document, step);
            if (test.refusal == nullptr) {
                EXPECT_EQ(refusal, "");
            } else {
                EXPECT_NE(refusal.find(test.refusal), std::string::npos) << refusal;
            }
            // The same markup in UTF-16, with either byte order, says the same.
            for (bool little : {true, false}) {
                if (std::string(test.document).find("encoding=") != std::string::npos) continue;
                EXPECT_EQ(Refusal(Utf16(test.document, little), step), refusal) << (little ? "UTF-16LE" : "UTF-16BE");
            }
        }
    }
}

TEST(MarkupLimitsTest, FollowsTheEncodingAsTheParserDoes)
{
    const struct {
        const char* what;
        std::string bytes;
        MarkupLimits::Input input;
        bool passes;
    } cases[] = {
        {"UCS-4", std::string("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16), MarkupLimits::Input::Document, false},
        {"EBCDIC", "\x4C\x6F\xA7\x94\x93\x40", MarkupLimits::Input::Document, false},
        {"UTF-16 without a byte order mark", Utf16("<?xml version='1.0'?><r" + Attributes(1, 300) + "/>", true).substr(2),
         MarkupLimits::Input::Document, false},
        {"UTF-16 labelled UTF-16", Utf16("<?xml version='1.0' encoding='UTF-16'?><r/>", true), MarkupLimits::Input::Document, true},
        {"UTF-16 labelled UTF-8", Utf16("<?xml version='1.0' encoding='utf-8'?><r/>", false), MarkupLimits::Input::Document, false},
        {"UTF-16LE labelled as itself", Utf16("<?xml version='1.0' encoding='UTF-16LE'?><r/>", true), MarkupLimits::Input::Document, true},
        {"UTF-16LE labelled big-endian", Utf16("<?xml version='1.0' encoding='UTF-16BE'?><r/>", true), MarkupLimits::Input::Document,
         false},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><r" + Attributes(1, 300) + "/>",
         MarkupLimits::Input::Document, false},
        {"converted text, whose label no longer applies", "<?xml version='1.0' encoding='UTF-7'?><r/>",
         MarkupLimits::Input::ConvertedText, true},
        {"an entity's markup in UTF-8", "text <e" + Attributes(1, 300) + "/>", MarkupLimits::Input::EntityContent, false},
    };
    for (const auto& test : cases) {
        for (size_t step : {size_t(1), size_t(5), test.bytes.size()}) {
            SCOPED_TRACE(std::string(test.what) + ", pieces of " + std::to_string(step));
            EXPECT_EQ(Refusal(test.bytes, step, test.input).empty(), test.passes);
        }
    }
}

// In an encoding whose characters may end in a byte below 0x80, the limits read the text that the
// parser reads: such a byte inside a character is never markup, for hiding tags or for refusing a
// sound page, and an encoding is never refused for its name where the parser reads it.
TEST(MarkupLimitsTest, ReadsEveryEncodingAsTheParserDoes)
{
    const std::string tooMany = "<e" + Attributes(1, kMaxAttributesPerElement + 1) + "/>";
    // A character ending in "]" (0x5D) in each of these, and what hides the rest from a scan of
    // bytes once the document type seems to end there.
    const struct {
        const char* encoding;
        const char* character;
    } endingInBracket[] = {{"Big5", "\xA4\x5D"}, {"GBK", "\x81\x5D"}, {"GB18030", "\x81\x5D"}, {"Shift_JIS", "\x96\x5D"}};
    auto declared = [](const std::string& encoding) { return "<?xml version='1.0' encoding='" + encoding + "'?>"; };
    struct Case {
        std::string what;
        std::string document;
        const char* refusal;  // a part of the problem; null when it passes
    };
    std::vector<Case> cases = {
        {"a hyphen in Shift_JIS (81 5D) in a CDATA section does not end it",
         declared("Shift_JIS") + "<r><![CDATA[\x81\x5D]> <!-- ]]>" + tooMany + "<!-- --></r>", "the element e has more"},
        {"nor does it make a sound page's CDATA section end in tags", declared("Shift_JIS") + "<r><![CDATA[\x81\x5D]>" + tooMany + "]]></r>",
         nullptr},
        {"markup that UTF-7 writes in base64 is markup", declared("UTF-7") + "<r>+ADw-e" + Attributes(1, 300) + "/></r>",
         "the element e has more"},
        {"a name that GBK's own label reads alike", declared("CP936") + "<r>\xD2\xB2</r>", nullptr},
        {"a name longer than most", declared("CSEUCPKDFMTJAPANESE") + "<r>\xA4\xA2</r>", nullptr},
        {"ISO-2022-JP, whose characters are made of bytes below 0x80",
         declared("ISO-2022-JP") + "<r><![CDATA[\x1B$B]]>]\x1B(B<!-- ]]>" + tooMany + "<!-- --></r>", "the element e has more"},
        {"text that takes more room as UTF-8 (half-width kana) is read on",
         declared("Shift_JIS") + "<r>" + std::string(20000, '\xB1') + tooMany + "</r>", "the element e has more"},
        {"bytes that do not convert end what the parser reads", declared("Shift_JIS") + "<r>\x81\x20" + tooMany + "</r>", nullptr},
    };
    for (const auto& [encoding, character] : endingInBracket) {
        cases.push_back({std::string("the document type in ") + encoding + " goes on after a name ending in 0x5D",
                         declared(encoding) + "<!DOCTYPE r [<!ATTLIST " + character + " a CDATA #IMPLIED><!ENTITY x \"<!--\">]><r>" +
                             tooMany + "</r>",
                         "the element e has more"});
    }
    for (const auto& test : cases) {
        for (size_t step : {size_t(1), size_t(3), test.document.size()}) {
            SCOPED_TRACE(test.what + ", pieces of " + std::to_string(step));
            const std::string refusal = Refusal(test.document, step);
            if (test.refusal == nullptr) {
                EXPECT_EQ(refusal, "");
            } else {
                EXPECT_NE(refusal.find(test.refusal), std::string::npos) << refusal;
            }
        }
    }
}

// How a document starts: the bytes that fix its encoding before any declaration is read.
enum class Start { Utf16LEMark, Utf16BEMark, Utf16LE, Utf16BE, Utf8Mark, Plain };

std::string Encoded(const std::string& ascii, Start start)
{
    switch (start) {
    case Start::Utf16LEMark: return Utf16(ascii, true);
    case Start::Utf16BEMark: return Utf16(ascii, false);
    case Start::Utf16LE: return Utf16(ascii, true).substr(2);
    case Start::Utf16BE: return Utf16(ascii, false).substr(2);
    case Start::Utf8Mark: return "\xEF\xBB\xBF" + ascii;
    case Start::Plain: break;
    }
    return ascii;
}

// A document whose first bytes fix its encoding is read only when its declaration names exactly
// that encoding; any other name, which would switch the parser to a converter part way in (or be
// read by a rule that changed between versions), is refused as an encoding that is not
// supported, however it is spelled, quoted or cut.
TEST(MarkupLimitsTest, ReadsADocumentWhoseStartFixesItsEncodingOnlyUnderThatName)
{
    const Start starts[] = {Start::Utf16LEMark, Start::Utf16BEMark, Start::Utf16LE, Start::Utf16BE, Start::Utf8Mark, Start::Plain};
    const char* const startNames[] = {"UTF-16LE with a mark", "UTF-16BE with a mark", "UTF-16LE without a mark",
                                      "UTF-16BE without a mark", "UTF-8 with a mark", "no mark"};
    // Per start, in the order above: whether the name is read ('y'), refused ('n') or not looked
    // at here ('-': a document in the named encoding is not the same text in ASCII).
    const struct {
        const char* name;
        const char* read;
    } names[] = {
        {"UTF-16", "yyyynn"}, {"utf-16", "yyyynn"}, {"Utf16", "nnnnnn"},
        {"UTF-16LE", "ynynn-"}, {"utf-16le", "ynynn-"}, {"UTF-16BE", "nynyn-"}, {"Utf-16be", "nynyn-"},
        {"UTF-8", "nnnnyy"}, {"utf-8", "nnnnyy"}, {"utf8", "nnnnny"},
        {"UNICODE", "nnnnn-"}, {"csUnicode", "nnnnn-"}, {"UnicodeLittle", "nnnnn-"}, {"UnicodeBig", "nnnnn-"},
        {"UCS-2", "nnnnn-"}, {"UCS-2LE", "nnnnn-"}, {"ISO-10646-UCS-2", "nnnnn-"}, {"UTF16LE", "nnnnn-"}, {"UTF-16-LE", "nnnnn-"},
        {"UTF-32", "nnnnn-"}, {"UTF-7", "nnnnny"}, {"ISO-8859-1", "nnnnny"}, {"windows-1252", "nnnnny"}, {"Shift_JIS", "nnnnny"},
        {"X-NO-SUCH", "nnnnnn"},
    };
    const std::string declarations[] = {"<?xml version=\"1.0\" encoding=\"%\"?>", "<?xml version='1.0' encoding='%' standalone='yes'?>",
                                        "<?xml version = '1.0'\r\n\tencoding = \"%\" ?>"};
    for (const auto& [name, read] : names) {
        for (size_t s = 0; s < std::size(starts); ++s) {
            if (read[s] == '-') continue;
            for (const std::string& form : declarations) {
                std::string declaration = form;
                declaration.replace(declaration.find('%'), 1, name);
                const std::string bytes = Encoded(declaration + "<r/>", starts[s]);
                for (size_t step : {size_t(1), size_t(3), bytes.size()}) {
                    SCOPED_TRACE(std::string(startNames[s]) + " declared " + declaration + ", pieces of " + std::to_string(step));
                    EXPECT_EQ(Refusal(bytes, step),
                              read[s] == 'y' ? std::string() : "the document's encoding \"" + std::string(name) + "\" is not supported");
                }
            }
        }
    }
    // Without a declaration, or with one that names no encoding, the start decides.
    for (const Start start : starts) {
        for (const std::string& document : {std::string("<r a='1'/>"), std::string("<?xml version='1.0'?><r/>"),
                                            std::string("<?xml version='1.0' standalone='no'?><r/>")}) {
            SCOPED_TRACE(document);
            EXPECT_EQ(Refusal(Encoded(document, start), 1), "");
        }
    }
}

// The shape that hid markup: UTF-16 declared as UNICODE, whose converter turns big-endian at a
// byte order mark where the parser hands it the rest. Whatever the converter does, the name is
// refused before any of that is read.
TEST(MarkupLimitsTest, RefusesUtf16DeclaredAsAConverterThatReadsItOtherwise)
{
    for (const char* name : {"UNICODE", "csUnicode", "UCS-2"}) {
        for (size_t at = 80; at <= 100; at += 2) {
            SCOPED_TRACE(std::string(name) + ", big-endian from byte " + std::to_string(at));
            const std::string bytes = Utf16TurningBigEndian(name, at, "<r" + Attributes(1, 300) + "/>");
            EXPECT_EQ(Refusal(bytes, 4096), "the document's encoding \"" + std::string(name) + "\" is not supported");
        }
    }
}

// A name that only ICU's converters know (libxml2 takes iconv's first) is refused however the bytes
// are cut: libxml2 runs those converters as if every piece were the last, so the text it reads
// depends on where it cut the bytes. UTF-16 after a declaration in ASCII, with the tag past the
// first 64 KiB, was read whole by the parser while the limits, reading it through the same
// converter in other pieces, saw none of it.
TEST(MarkupLimitsTest, RefusesAnEncodingWhoseTextDependsOnWhereTheBytesAreCut)
{
    const std::string markup = "?><r><!--" + std::string(34300, 'x') + "--><e" + Attributes(1, 300) + "/></r>";
    auto declaring = [&](const std::string& name) { return "<?xml version='1.0' encoding='" + name + "'" + Utf16(markup, true, false); };
    for (const std::string name : {"windows-1200", "ibm-1200", "UTF16_PlatformEndian", "x-UTF-16LE-BOM"}) {
        const std::string bytes = declaring(name);
        for (size_t step : {size_t(7), size_t(16384), size_t(65536), bytes.size()}) {
            SCOPED_TRACE(name + ", pieces of " + std::to_string(step));
            EXPECT_EQ(Refusal(bytes, step), "the document's encoding \"" + name + "\" is not supported");
        }
    }
    // Whatever the text: it is the converter that cannot be followed, as ICU's EUC-JP, Big5 and
    // UTF-7 make another text of longer ones when their bytes are cut elsewhere.
    for (const std::string name : {"EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE", "ibm-950", "unicode-1-1-utf-7"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Refusal("<?xml version='1.0' encoding='" + name + "'?><r>\xA4\xA2</r>", 1),
                  "the document's encoding \"" + name + "\" is not supported");
    }
    // Under the name of libxml2's own converter the same text is read, and the tag counted.
    for (size_t step : {size_t(7), size_t(65536)}) {
        EXPECT_NE(Refusal(declaring("UTF-16LE"), step).find("the element e has more than 256"), std::string::npos);
    }
}

// GCC 12 takes the strings built here from short literals for overlapping copies: a false -Wrestrict.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)  // Clang has no such warning, and warns of the name
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// The document type adds to every element what its markup does not show; the limits hold for
// that too.
TEST(MarkupLimitsTest, HoldsTheDocumentTypeToTheLimits)
{
    MarkupLimits defaults;
    for (size_t k = 1; k <= kMaxAttributesPerElement; ++k) EXPECT_TRUE(defaults.ScanAttributeDefault("a" + std::to_string(k)));
    EXPECT_FALSE(defaults.ScanAttributeDefault("one-more"));
    EXPECT_NE(defaults.Problem().find("more than 256 attributes a default value"), std::string::npos);

    for (const char* declaration : {"xmlns", "xmlns:p"}) {
        MarkupLimits limits;
        EXPECT_FALSE(limits.ScanAttributeDefault(declaration));
        EXPECT_NE(limits.Problem().find("gives a namespace declaration a default value"), std::string::npos);
    }

    MarkupLimits entities;
    EXPECT_TRUE(entities.ScanEntityContent("<a" + Declarations(1, 200) + "/>"));
    EXPECT_FALSE(entities.ScanEntityContent("<b" + Declarations(1, 57) + "/>"));
    EXPECT_NE(entities.Problem().find("entities declare more than 256 namespaces"), std::string::npos);
    MarkupLimits wide;
    EXPECT_FALSE(wide.ScanEntityContent("<a" + Attributes(1, kMaxAttributesPerElement + 1) + "/>"));
    EXPECT_NE(wide.Problem().find("in an entity of the document, the element a has more"), std::string::npos);
}
#pragma GCC diagnostic pop

}  // namespace
