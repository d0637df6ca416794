// A root factory for framework tests: the module logger's class answers ModuleLogger (a
// RecordingLogger in tests that install one), and the classes a test needs are added to it.
#pragma once

#include <atlbase.h>

#include <utility>
#include <vector>

#include "dllentry.h"
#include "modulelogger.h"
#include "xfclassids.h"
#include "xffactory.h"

namespace xftest {

inline HRESULT ModuleLoggerCreator(IXFFactory*, REFIID riid, void** ppv) { return ModuleLogger->QueryInterface(riid, ppv); }

using ClassList = std::vector<std::pair<CLSID, XFCreatorFunction>>;

// With `withLogger` false the factory has no logger class, so no framework object can be made
// through it.
inline CComPtr<IXFFactory> MakeFactory(const ClassList& classes = {}, bool withLogger = true)
{
    CComPtr<IXFFactoryInitializable> initializable;
    EXPECT_EQ(XFFactory::CreateFactory(IID_IXFFactoryInitializable, reinterpret_cast<void**>(&initializable)), S_OK);
    if (withLogger) {
        EXPECT_EQ(initializable->AddClass(CLSID_XFModuleLogger, &ModuleLoggerCreator), S_OK);
    }
    for (const auto& [classId, creator] : classes) EXPECT_EQ(initializable->AddClass(classId, creator), S_OK);
    CComPtr<IXFFactory> factory;
    EXPECT_EQ(initializable->QueryInterface(IID_IXFFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
}

// The user's default ticket of the tests' jobs.
inline constexpr const char* kDefaultTicket =
    "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
    "xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" version=\"1\">"
    "<psf:Feature name=\"psk:DocumentCollate\"><psf:Option name=\"psk:Uncollated\"/></psf:Feature>"
    "</psf:PrintTicket>";

// The module's live-object count now.
inline LONG LiveObjects()
{
    return InterlockedCompareExchange(&ModuleObjectCount, 0, 0);
}

// The reference count of an object, without changing it.
inline ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

}  // namespace xftest
