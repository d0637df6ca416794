// The factory: its table, its parent, and the system behind a root factory.
#include <gtest/gtest.h>

#include "xfcreator.h"
#include "xftestfactory.h"

namespace {

using xftest::LiveObjects;
using xftest::References;

// Three class IDs that differ only in their last digit: one goes in the test factory's table, one
// is registered with the system, and one is registered nowhere.
constexpr CLSID kTestClass = platform::com::MakeGuid("0C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5");
constexpr CLSID kSystemClass = platform::com::MakeGuid("0C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F6");
constexpr CLSID kUnknownClass = platform::com::MakeGuid("0C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F7");

// Creators that answer with a marker and remember the factory they were given.
IXFFactory* lastFactory = nullptr;
// Returns marker 1 through ppv with S_OK so a test can tell which creator ran; the marker is never
// dereferenced.
HRESULT FirstCreator(IXFFactory* factory, REFIID, void** ppv)
{
    lastFactory = factory;
    *ppv = reinterpret_cast<void*>(1);
    return S_OK;
}
// Returns marker 2 and S_FALSE, so both the out value and the result show which of the two
// registrations answered.
HRESULT SecondCreator(IXFFactory* factory, REFIID, void** ppv)
{
    lastFactory = factory;
    *ppv = reinterpret_cast<void*>(2);
    return S_FALSE;
}

TEST(XFFactoryTest, TheLastRegistrationOfAClassWins)
{
    // Both entries name kTestClass. The S_FALSE result and marker 2 show that the later entry
    // replaced the earlier one.
    CComPtr<IXFFactory> factory = xftest::MakeFactory({{kTestClass, &FirstCreator}, {kTestClass, &SecondCreator}});
    void* out = nullptr;
    EXPECT_EQ(factory->CreateInstance(kTestClass, IID_IUnknown, &out), S_FALSE);
    EXPECT_EQ(out, reinterpret_cast<void*>(2));
    EXPECT_EQ(lastFactory, factory.p);  // the factory whose table holds the class
    // A null out pointer is refused with E_INVALIDARG.
    EXPECT_EQ(factory->CreateInstance(kTestClass, IID_IUnknown, nullptr), E_INVALIDARG);
}

TEST(XFFactoryTest, AChildAnswersAsItsParentDoes)
{
    // The parent's table also registers the factory class itself, so asking the parent for
    // CLSID_XFFactory gives a child whose parent is this factory.
    CComPtr<IXFFactory> parent = xftest::MakeFactory({{kTestClass, &FirstCreator}, {CLSID_XFFactory, &CreateInstance<XFFactory>}});
    const LONG before = LiveObjects();
    const ULONG parentReferences = References(parent);
    CComPtr<IXFFactory> child;
    ASSERT_EQ(parent->CreateInstance(CLSID_XFFactory, IID_IXFFactory, reinterpret_cast<void**>(&child)), S_OK);
    EXPECT_EQ(References(parent), parentReferences + 1);  // the child holds its parent
    EXPECT_EQ(LiveObjects(), before + 1);                 // and is a live object of the module

    void* out = nullptr;
    lastFactory = nullptr;
    // The child has no table entry for kTestClass, so the lookup goes to the parent; lastFactory
    // shows the creator received the parent, not the child.
    EXPECT_EQ(child->CreateInstance(kTestClass, IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, reinterpret_cast<void*>(1));
    EXPECT_EQ(lastFactory, parent.p);
    // A class unknown to both the child and the parent fails with REGDB_E_CLASSNOTREG.
    EXPECT_EQ(child->CreateInstance(kUnknownClass, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);

    // Releasing the child gives back its reference on the parent and its live-object count.
    child.Release();
    EXPECT_EQ(References(parent), parentReferences);
    EXPECT_EQ(LiveObjects(), before);
}

TEST(XFFactoryTest, ARootFactoryAsksTheSystemAndKeepsItsError)
{
    // Registered with the platform's class registry, so a factory whose table has no entry for
    // kSystemClass has to fall through to the system.
    platform::com::RegisterClass(kSystemClass, "XFFactoryTest system class", [](REFIID riid, void** ppv) {
        return XFFactory::CreateFactory(riid, ppv);  // any object the system can make
    });
    CComPtr<IXFFactory> factory = xftest::MakeFactory();
    CComPtr<IUnknown> made;
    EXPECT_EQ(factory->CreateInstance(kSystemClass, IID_IUnknown, reinterpret_cast<void**>(&made)), S_OK);
    EXPECT_NE(made, nullptr);
    // Unregistered right after use, so later lookups in this and other tests do not see the class.
    platform::com::UnregisterClass(kSystemClass);

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(kUnknownClass, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
    // A failed creation clears the out pointer, which held marker 1.
    EXPECT_EQ(out, nullptr);
    // The SAX reader is one of the system's classes.
    CComPtr<ISAXXMLReader> reader;
    EXPECT_EQ(factory->CreateInstance(CLSID_SAXXMLReader60, IID_ISAXXMLReader, reinterpret_cast<void**>(&reader)), S_OK);
}

TEST(XFFactoryTest, ItsInterfacesAreOneObject)
{
    CComPtr<IXFFactoryInitializable> initializable;
    ASSERT_EQ(XFFactory::CreateFactory(IID_IXFFactoryInitializable, reinterpret_cast<void**>(&initializable)), S_OK);
    CComPtr<IXFFactory> factory;
    ASSERT_EQ(initializable->QueryInterface(IID_IXFFactory, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IUnknown> fromFactory;
    CComPtr<IUnknown> fromInitializable;
    ASSERT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromFactory)), S_OK);
    ASSERT_EQ(initializable->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromInitializable)), S_OK);
    EXPECT_EQ(fromFactory, fromInitializable);
    EXPECT_EQ(References(factory), 4u);  // the four holders of this test

    // A null out pointer and an interface the factory does not have are both refused, and the
    // second case also clears the out pointer.
    EXPECT_EQ(XFFactory::CreateFactory(IID_IXFFactory, nullptr), E_INVALIDARG);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(XFFactory::CreateFactory(IID_IStream, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
