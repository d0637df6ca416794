// The object model: proxies share their owner's identity, count and life; failed constructions
// leave nothing behind.
#include <gtest/gtest.h>

#include "recordinglogger.h"
#include "validatehresult.h"
#include "xfcreator.h"
#include "xfsaxcontenthandlerbase.h"
#include "xftestfactory.h"

namespace {

using xftest::LiveObjects;
using xftest::References;

// Uses the recording logger, so tests can check what construction and queries logged.
class ObjectModel : public RecordingLoggerTest {};

TEST_F(ObjectModel, ProxiesShareIdentityCountAndLife)
{
    CComPtr<IXFFactory> factory = xftest::MakeFactory();
    const LONG before = LiveObjects();
    ISAXContentHandler* handler = nullptr;
    // CreateInstance builds the object and queries it for the requested interface, and the factory
    // is the only service it is given.
    ASSERT_EQ(CreateInstance<XFSaxContentHandlerBase>(factory, IID_ISAXContentHandler, reinterpret_cast<void**>(&handler)), S_OK);
    EXPECT_EQ(References(handler), 1u);  // the handing-out query gave the first reference
    EXPECT_EQ(LiveObjects(), before + 1);

    IUnknown* first = nullptr;
    IUnknown* second = nullptr;
    ASSERT_EQ(handler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&first)), S_OK);
    ASSERT_EQ(first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_NE(static_cast<void*>(first), static_cast<void*>(handler));  // each interface is a proxy of its own
    EXPECT_EQ(References(handler), 3u);  // two queries, two more references of the one count

    ISAXContentHandler* again = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_ISAXContentHandler, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, handler);
    // A count read through any proxy shows the same shared value.
    EXPECT_EQ(References(first), 4u);

    void* none = reinterpret_cast<void*>(1);
    // An unknown interface clears the out pointer and leaves the count at 4, as checked below.
    EXPECT_EQ(handler->QueryInterface(IID_IStream, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
    EXPECT_EQ(References(handler), 4u);

    // Releases can go through different proxies in any order, and each returns the shared count
    // after its decrement: 4 falls to 3, 2, 1, 0.
    EXPECT_EQ(again->Release(), 3u);
    EXPECT_EQ(handler->Release(), 2u);
    EXPECT_EQ(second->Release(), 1u);
    EXPECT_EQ(first->Release(), 0u);  // the last release, through any proxy, deletes the owner
    EXPECT_EQ(LiveObjects(), before);
}

TEST_F(ObjectModel, ARootObjectStartsWithoutReferences)
{
    // Created with new and no reference. The first query makes the count 1, AddRef makes it 2, and
    // the two releases bring it to 0, which deletes the object.
    XFUnknown* object = new XFUnknown();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(unknown->Release(), 0u);
}

TEST_F(ObjectModel, AProxyNeedsAnOwner)
{
    HRESULT thrown = S_OK;
    try {
        // A proxy built with a null owner throws the HRESULT E_POINTER, so no proxy exists without
        // an owner.
        IUnknownProxy<XFUnknown> proxy(nullptr);
    } catch (HRESULT hr) {
        thrown = hr;
    }
    EXPECT_EQ(thrown, E_POINTER);
}

TEST_F(ObjectModel, ValidateHresultThrowsFailuresOnly)
{
    // Assigning a success code such as S_OK or S_FALSE stores it, while assigning a failure code
    // throws that HRESULT.
    ValidateHRESULT check;
    EXPECT_NO_THROW(check = S_OK);
    EXPECT_NO_THROW(check = S_FALSE);
    // The stored value is the last one assigned, S_FALSE.
    EXPECT_EQ(static_cast<HRESULT>(check), S_FALSE);
    HRESULT thrown = S_OK;
    try {
        check = E_INVALIDARG;
    } catch (HRESULT hr) {
        thrown = hr;
    }
    EXPECT_EQ(thrown, E_INVALIDARG);
    EXPECT_TRUE(logger->lines.empty());  // unlike CheckHRESULT, nothing is logged
}

TEST_F(ObjectModel, ObjectsAreNotMadeWithoutFactoryOrLogger)
{
    const LONG before = LiveObjects();
    void* out = reinterpret_cast<void*>(1);
    // A null factory and a null out pointer are both refused.
    EXPECT_EQ(CreateInstance<XFSaxContentHandlerBase>(nullptr, IID_ISAXContentHandler, &out), E_INVALIDARG);
    CComPtr<IXFFactory> factory = xftest::MakeFactory();
    EXPECT_EQ(CreateInstance<XFSaxContentHandlerBase>(factory, IID_ISAXContentHandler, nullptr), E_INVALIDARG);

    // A factory that knows no logger class: the system does not know it either, and its answer
    // is the construction's failure.
    CComPtr<IXFFactory> withoutLogger = xftest::MakeFactory({}, false);
    const ULONG factoryReferences = References(withoutLogger);
    out = nullptr;
    // The system's REGDB_E_CLASSNOTREG is passed back unchanged as the construction's failure, and
    // the out pointer is cleared.
    EXPECT_EQ(CreateInstance<XFSaxContentHandlerBase>(withoutLogger, IID_ISAXContentHandler, &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(References(withoutLogger), factoryReferences);  // the failed object kept no reference
    EXPECT_EQ(LiveObjects(), before);
}

TEST_F(ObjectModel, AnUnansweredInterfaceDeletesTheNewObject)
{
    CComPtr<IXFFactory> factory = xftest::MakeFactory();
    const LONG before = LiveObjects();
    const ULONG factoryReferences = References(factory);
    void* out = reinterpret_cast<void*>(1);
    // The query for IStream fails on the new object, which is then deleted, so the live count and
    // the factory's references return to their earlier values.
    EXPECT_EQ(CreateInstance<XFSaxContentHandlerBase>(factory, IID_IStream, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(LiveObjects(), before);
    EXPECT_EQ(References(factory), factoryReferences);
}

TEST_F(ObjectModel, ContentHandlerQueryLogsItsCase)
{
    CComPtr<IXFFactory> factory = xftest::MakeFactory();
    CComPtr<ISAXContentHandler> handler;
    ASSERT_EQ(CreateInstance<XFSaxContentHandlerBase>(factory, IID_ISAXContentHandler, reinterpret_cast<void**>(&handler)), S_OK);
    // Cleared so that only lines from the query below are checked.
    logger->lines.clear();
    EXPECT_EQ(static_cast<IUnknown*>(handler)->QueryInterface(IID_ISAXContentHandler, nullptr), E_INVALIDARG);
    bool sawError = false;
    for (const LoggedLine& line : logger->lines) {
        if (line.level == u"Error") {
            EXPECT_EQ(line.text, u"XFSaxContentHandlerBase: ppv == NULL");
            sawError = true;
        }
    }
    EXPECT_TRUE(sawError);
    // The last line is the exit result, written without the class name in front.
    EXPECT_EQ(logger->lines.back().text, u"HRESULT = 0x80070057");
    // Every event of the base answers S_OK.
    EXPECT_EQ(handler->startDocument(), S_OK);
    EXPECT_EQ(handler->characters(u"x", 1), S_OK);
    EXPECT_EQ(handler->endDocument(), S_OK);
}

}  // namespace
