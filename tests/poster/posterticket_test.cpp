// The poster ticket reader, in process, on tickets made here.
#include <gtest/gtest.h>

#include <atlbase.h>
#include <msxml6.h>

#include "jobpackage.h"
#include "platform/text/wide.h"
#include "posterpthandler.h"
#include "printschemanamespaces.h"

namespace {

CComPtr<IXMLDOMDocument2> Load(const std::string& markup)
{
    CComPtr<IXMLDOMDocument2> document;
    EXPECT_EQ(document.CoCreateInstance(CLSID_DOMDocument60), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(platform::text::FromUtf8(markup).c_str(), &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE);
    return document;
}

// The expected sides follow a perfect-square rule: "4", "9" and "16" give 2, 3 and 4. A count that
// is not a square ("8") or not a number ("x") falls back to a side of 1. A leading space (" 16")
// is still read as 16.
TEST(PosterTicketTest, SheetsPerPageGivesTheGridSide)
{
    const struct {
        const char* sheets;
        LONG side;
    } cases[] = {{"4", 2}, {"9", 3}, {"16", 4}, {"8", 1}, {"1", 1}, {"x", 1}, {" 16", 4}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.sheets);
        PosterPTHandler handler(Load(jobtest::Ticket(jobtest::ScoredFeature("psk:PagePoster", "psk:SheetsPerPage", test.sheets))));
        LONG side = 0;
        EXPECT_EQ(handler.GetData(&side), S_OK);
        EXPECT_EQ(side, test.side);
    }
    // A ticket without the PagePoster feature makes GetData answer E_ELEMENT_NOT_FOUND, yet the
    // handler still writes the default side of 1 into the output.
    PosterPTHandler none(Load(jobtest::Ticket("")));
    LONG side = 0;
    EXPECT_EQ(none.GetData(&side), E_ELEMENT_NOT_FOUND);
    EXPECT_EQ(side, 1);
}

TEST(PosterTicketTest, ParametersAreReadWithThePrefixTheTicketGivesThePrivateNamespace)
{
    const std::string privateUri = platform::text::ToUtf8(kPrivateKeywordsNamespace);
    // The ticket binds the private namespace to the prefix "mine", not to "vkw". Lookups by bare
    // local name must still find the parameters, and the handler must not add a declaration of its
    // own.
    const std::string ticket =
        "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" xmlns:mine=\"" + privateUri +
        "\" version=\"1\"><psf:ParameterInit name=\"mine:PagePosterOverlap\"><psf:Value>5000</psf:Value></psf:ParameterInit>"
        "<psf:ParameterInit name=\"mine:Empty\"/></psf:PrintTicket>";
    CComPtr<IXMLDOMDocument2> document = Load(ticket);
    PosterPTHandler handler(document, TRUE);
    CComBSTR value;
    EXPECT_EQ(handler.GetParameterInitValue(u"PagePosterOverlap", &value), S_OK);
    EXPECT_EQ(std::u16string(value.m_str ? value.m_str : u""), u"5000");
    CComBSTR untouched(u"kept");
    // An initialiser with no Value child, and a name the ticket lacks, both give S_FALSE. In both
    // cases the caller's BSTR is left as it was, so "kept" survives both calls.
    EXPECT_EQ(handler.GetParameterInitValue(u"Empty", &untouched), S_FALSE);
    EXPECT_EQ(std::u16string(untouched.m_str), u"kept");
    EXPECT_EQ(handler.GetParameterInitValue(u"Missing", &untouched), S_FALSE);
    // The ticket already declared the namespace: no second declaration under "vkw".
    CComBSTR xml;
    document->get_xml(&xml);
    EXPECT_EQ(std::u16string(xml.m_str).find(u"xmlns:vkw"), std::u16string::npos);
}

}  // namespace
