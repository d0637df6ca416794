// The page order filter's ticket readers, in process, on tickets made here.
#include <gtest/gtest.h>

#include <atlbase.h>
#include <msxml6.h>

#include <optional>

#include "jobpackage.h"
#include "pageorderfilter.h"
#include "platform/text/wide.h"

namespace {

using jobtest::OptionFeature;
using jobtest::ScoredFeature;
using jobtest::Ticket;

// EXPECT rather than ASSERT, since this returns a value: a failed create or parse is reported and
// the test goes on with what came back.
CComPtr<IXMLDOMDocument2> Load(const std::string& markup)
{
    CComPtr<IXMLDOMDocument2> document;
    EXPECT_EQ(document.CoCreateInstance(CLSID_DOMDocument60), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(platform::text::FromUtf8(markup).c_str(), &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE);
    return document;
}

class PageOrderSettingsTest : public ::testing::Test {
protected:
    // A new filter per test, so each test starts from the default settings, such as the Standard
    // page order; the destructor releases it.
    PageOrderFilter* filter = new PageOrderFilter();
    ~PageOrderSettingsTest() override { filter->Release(); }
};

TEST_F(PageOrderSettingsTest, PageOrderIsTheOptionWithoutItsPrefixAndStaysWhenAbsent)
{
    EXPECT_EQ(filter->CurrentSettings().pageOrder, u"Standard");
    EXPECT_EQ(filter->GetPageOrderData(Load(Ticket(OptionFeature("psk:JobPageOrder", "psk:Reverse")))), S_OK);
    EXPECT_EQ(filter->CurrentSettings().pageOrder, u"Reverse");
    // With no page order feature the query's error comes back and the earlier Reverse stays in
    // force.
    EXPECT_EQ(filter->GetPageOrderData(Load(Ticket(""))), E_ELEMENT_NOT_FOUND);
    EXPECT_EQ(filter->CurrentSettings().pageOrder, u"Reverse");
    EXPECT_EQ(filter->GetPageOrderData(nullptr), E_POINTER);
}

TEST_F(PageOrderSettingsTest, DuplexFollowsEachTicketAndOneSidedClearsIt)
{
    const struct {
        const char* option;
        LONG duplex;
    } cases[] = {{"psk:TwoSidedLongEdge", 1}, {"psk:OneSided", 0}, {"psk:TwoSidedShortEdge", 1}, {"psk:OneSided", 0}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.option);
        EXPECT_EQ(filter->GetDuplexOptionValue(Load(Ticket(OptionFeature("psk:JobDuplexAllDocumentsContiguously", test.option)))), S_OK);
        EXPECT_EQ(filter->CurrentSettings().duplex, test.duplex);
    }
    EXPECT_EQ(filter->GetDuplexOptionValue(Load(Ticket(""))), E_ELEMENT_NOT_FOUND);
}

TEST_F(PageOrderSettingsTest, ADocumentWithoutADuplexFeatureKeepsTheSetting)
{
    const std::string twoSided = OptionFeature("psk:JobDuplexAllDocumentsContiguously", "psk:TwoSidedLongEdge");
    const std::string oneSided = OptionFeature("psk:JobDuplexAllDocumentsContiguously", "psk:OneSided");
    const std::string reverse = OptionFeature("psk:JobPageOrder", "psk:Reverse");
    // Documents one after the other: the items of the document's ticket and of the job's (no job
    // ticket at all when absent), and the duplex setting in force afterwards.
    const struct {
        std::string document;
        std::optional<std::string> job;
        LONG duplex;
    } documents[] = {
        {twoSided, std::nullopt, 1}, {"", "", 1},       {reverse, std::nullopt, 1}, {oneSided, "", 0},
        {"", std::nullopt, 0},       {"", twoSided, 1}, {reverse, "", 1},           {"", oneSided, 0},
    };
    // Traced: the first document sets 1; the second has the feature in neither ticket and keeps 1;
    // the fourth sets 0 from its own ticket; the sixth has none of its own and takes 1 from the
    // job ticket; the last takes 0 from the job.
    for (const auto& document : documents) {
        SCOPED_TRACE(document.document + " / " + document.job.value_or("(no job ticket)"));
        // A null job ticket is passed when the case has none.
        CComPtr<IXMLDOMDocument2> jobTicket = document.job ? Load(Ticket(*document.job)) : nullptr;
        filter->ReadDocumentSettings(Load(Ticket(document.document)), jobTicket);
        EXPECT_EQ(filter->CurrentSettings().duplex, document.duplex);
    }
}

TEST_F(PageOrderSettingsTest, PagesPerSheetIsClampedToAUsableRange)
{
    const struct {
        const char* value;
        LONG pages;
    } cases[] = {{"6", 6}, {"2", 2}, {"0", 1}, {"-3", 1}, {"abc", 1}, {"1000000", PageOrderFilter::kMaxPagesPerSheet}, {" 4x", 4}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(filter->GetNupOrBookletData(Load(Ticket(ScoredFeature("psk:JobNUpAllDocumentsContiguously", "psk:PagesPerSheet", test.value)))),
                  S_OK);
        EXPECT_EQ(filter->CurrentSettings().pagesPerSheet, test.pages);
    }
    // Absent: the query's answer, the value kept.
    EXPECT_EQ(filter->GetNupOrBookletData(Load(Ticket(""))), E_ELEMENT_NOT_FOUND);
    // 4 is the value left by the last case, " 4x".
    EXPECT_EQ(filter->CurrentSettings().pagesPerSheet, 4);
}

TEST_F(PageOrderSettingsTest, BindingScopeFromTheFirstBindingFeature)
{
    // The cases run in order on one filter, so each expected scope depends on the one before; the
    // repeated Fold case sets the document scope again so the unknown option can be seen to keep
    // it.
    const struct {
        std::string items;
        HRESULT result;
        ULONG scope;
    } cases[] = {
        {OptionFeature("psk:DocumentBinding", "psk:Fold"), S_OK, PageOrderFilter::DocumentBindScope},
        {OptionFeature("psk:JobBindAllDocuments", "psk:None"), S_OK, PageOrderFilter::None},
        {OptionFeature("psk:JobBindAllDocuments", "psk:Fold"), S_OK, PageOrderFilter::JobBindScope},
        // Both: the job-wide feature decides.
        {OptionFeature("psk:DocumentBinding", "psk:Fold") + OptionFeature("psk:JobBindAllDocuments", "psk:None"), S_OK, PageOrderFilter::None},
        // An option we do not know leaves the binding as it was.
        {OptionFeature("psk:DocumentBinding", "psk:Fold"), S_OK, PageOrderFilter::DocumentBindScope},
        {OptionFeature("psk:DocumentBinding", "psk:BindBottom"), E_FAIL, PageOrderFilter::DocumentBindScope},
        // No binding feature: nothing changed here (the filter resets it per document).
        {"", E_ELEMENT_NOT_FOUND, PageOrderFilter::DocumentBindScope},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.items);
        EXPECT_EQ(filter->SetBindingScope(Load(Ticket(test.items))), test.result);
        EXPECT_EQ(filter->CurrentSettings().bindingScope, test.scope);
    }
    // A bound job is read as a booklet of 4 pages per sheet.
    EXPECT_EQ(filter->GetNupOrBookletData(Load(Ticket(ScoredFeature("psk:JobNUpAllDocumentsContiguously", "psk:PagesPerSheet", "2")))), S_OK);
    EXPECT_EQ(filter->CurrentSettings().pagesPerSheet, 4);
}

}  // namespace
