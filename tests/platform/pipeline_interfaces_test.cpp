// The pipeline interfaces compile as filters use them, their ids tell them apart, and an object
// implementing a derived part interface answers for its bases through __uuidof.
#include <filterpipeline.h>

#include <gtest/gtest.h>

#include "tests/support/partsonlyconsumer.h"

namespace {

struct NamedId {
    const char* name;
    const IID& id;
};

const NamedId kPipelineIds[] = {
    {"IPrintPipelineFilter", IID_IPrintPipelineFilter},
    {"IInterFilterCommunicator", IID_IInterFilterCommunicator},
    {"IPrintPipelinePropertyBag", IID_IPrintPipelinePropertyBag},
    {"IPrintPipelineManagerControl", IID_IPrintPipelineManagerControl},
    {"IXpsDocumentProvider", IID_IXpsDocumentProvider},
    {"IXpsDocumentConsumer", IID_IXpsDocumentConsumer},
    {"IPrintReadStream", IID_IPrintReadStream},
    {"IPrintWriteStream", IID_IPrintWriteStream},
    {"IPrintReadStreamFactory", IID_IPrintReadStreamFactory},
    {"IPartBase", IID_IPartBase},
    {"IXpsDocument", IID_IXpsDocument},
    {"IFixedDocumentSequence", IID_IFixedDocumentSequence},
    {"IFixedDocument", IID_IFixedDocument},
    {"IFixedPage", IID_IFixedPage},
    {"IXpsPartIterator", IID_IXpsPartIterator},
    {"IPartFont", IID_IPartFont},
    {"IPartFont2", IID_IPartFont2},
    {"IPartImage", IID_IPartImage},
    {"IPartThumbnail", IID_IPartThumbnail},
    {"IPartColorProfile", IID_IPartColorProfile},
    {"IPartResourceDictionary", IID_IPartResourceDictionary},
    {"IPartPrintTicket", IID_IPartPrintTicket},
    {"IPartDiscardControl", IID_IPartDiscardControl},
    // The standard ids must not collide with ours either.
    {"IUnknown", IID_IUnknown},
    {"ISequentialStream", IID_ISequentialStream},
    {"IStream", IID_IStream},
};

// Compares every pair of entries in both orders and skips an entry against itself by address, so a
// shared id fails with both names in the message. Checking against GUID_NULL also catches an id
// that was declared but left all zero.
TEST(PipelineInterfaces, EveryInterfaceIdIsDistinct)
{
    for (const NamedId& a : kPipelineIds) {
        EXPECT_NE(a.id, GUID_NULL) << a.name;
        for (const NamedId& b : kPipelineIds) {
            if (&a == &b) continue;
            EXPECT_NE(a.id, b.id) << a.name << " and " << b.name;
        }
    }
}

// A fixed page that answers IUnknown, IPartBase and IFixedPage and nothing else.
class PageDouble final : public IFixedPage {
public:
    // Hands back the same IFixedPage pointer for all three ids and takes a reference only on
    // success. On any other id it returns E_NOINTERFACE with *out already set to null, so the
    // caller never gets a stale pointer.
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IPartBase) || riid == __uuidof(IFixedPage)) {
            *out = static_cast<IFixedPage*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The double lives on the stack and starts at one reference for its owner. Release only counts
    // down and never deletes, so the tests read `references` to check that each successful query
    // took exactly one reference.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    HRESULT GetUri(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetStream(IPrintReadStream**) override { return E_NOTIMPL; }
    HRESULT GetPartCompression(EXpsCompressionOptions*) override { return E_NOTIMPL; }
    HRESULT SetPartCompression(EXpsCompressionOptions) override { return E_NOTIMPL; }
    HRESULT GetPrintTicket(IPartPrintTicket**) override { return E_ELEMENT_NOT_FOUND; }
    HRESULT GetPagePart(const OLECHAR*, IUnknown**) override { return E_ELEMENT_NOT_FOUND; }
    HRESULT GetWriteStream(IPrintWriteStream**) override { return E_NOTIMPL; }
    HRESULT SetPrintTicket(IPartPrintTicket*) override { return E_NOTIMPL; }
    HRESULT SetPagePart(IUnknown*) override { return E_NOTIMPL; }
    HRESULT DeleteResource(const OLECHAR*) override { return S_FALSE; }
    HRESULT GetXpsPartIterator(IXpsPartIterator**) override { return E_NOTIMPL; }

    ULONG references = 1;
};

// Uses the templated IUnknown::QueryInterface, which takes the id from __uuidof of the pointer's
// type. Two successful queries raise the count from 1 to 3, a refused query leaves it at 3, and
// the two releases bring it back to 1.
TEST(PipelineInterfaces, PageAnswersForItsBaseAndItsKindOnly)
{
    PageDouble page;
    IUnknown* asUnknown = &page;

    IPartBase* base = nullptr;
    ASSERT_EQ(asUnknown->QueryInterface(&base), S_OK);
    IFixedPage* fixedPage = nullptr;
    ASSERT_EQ(asUnknown->QueryInterface(&fixedPage), S_OK);
    EXPECT_EQ(static_cast<IPartBase*>(fixedPage), base);
    EXPECT_EQ(page.references, 3u);

    // Starts from a non-null pointer so the test shows that a refused query writes null rather
    // than leaving the old value.
    IPartImage* image = reinterpret_cast<IPartImage*>(&page);
    EXPECT_EQ(asUnknown->QueryInterface(&image), E_NOINTERFACE);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(page.references, 3u);

    base->Release();
    fixedPage->Release();
    EXPECT_EQ(page.references, 1u);
}

// A consumer that only creates parts, recording the kind asked for.
class ConsumerDouble final : public testsupport::PartsOnlyConsumer<> {
public:
    // Only GetNewEmptyPart matters here; the reference counting is constant because the object
    // lives on the stack.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    using IXpsDocumentConsumer::GetNewEmptyPart;
    // Records the asked id, gives no stream, and forwards to the page's QueryInterface. The result
    // is S_OK with the page for the page's three ids and E_NOINTERFACE with null for any other.
    // The using-declaration above keeps the typed overload visible, since this override would
    // otherwise hide it.
    HRESULT GetNewEmptyPart(const OLECHAR*, REFIID riid, IUnknown** part, IPrintWriteStream** stream) override
    {
        requested = riid;
        *stream = nullptr;
        return page.QueryInterface(riid, reinterpret_cast<void**>(part));
    }

    IID requested = GUID_NULL;
    PageDouble page;
};

// The typed GetNewEmptyPart derives the id from its pointer argument. An IFixedPage** therefore
// asks for IID_IFixedPage, and an IPartImage** asks for IID_IPartImage, which the page refuses.
TEST(PipelineInterfaces, TypedNewEmptyPartAsksForTheKindOfItsPointer)
{
    ConsumerDouble consumer;
    IXpsDocumentConsumer* writer = &consumer;
    IFixedPage* page = nullptr;
    IPrintWriteStream* stream = nullptr;

    ASSERT_EQ(writer->GetNewEmptyPart(u"/Pad_page_1_0.xaml", &page, &stream), S_OK);
    EXPECT_EQ(consumer.requested, IID_IFixedPage);
    EXPECT_EQ(page, static_cast<IFixedPage*>(&consumer.page));

    IPartImage* image = nullptr;
    EXPECT_EQ(writer->GetNewEmptyPart(u"/Resources/a.png", &image, &stream), E_NOINTERFACE);
    EXPECT_EQ(consumer.requested, IID_IPartImage);
    EXPECT_EQ(image, nullptr);
    page->Release();
}

}  // namespace
