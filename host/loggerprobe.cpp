/*
 * Loads a logger library by its path and calls its DllGetClassObject with the configured class and
 * interface. What comes back is asked for IFilterLogger and then asked whether it is active. The
 * answer is empty, or a phrase saying why the library cannot serve. Every object is released
 * before FreeLibrary, so no interface outlives the module it came from.
 */
#include "host/loggerprobe.h"

#include <dlfcn.h>

#include "filterlogger.h"
#include "host/package/hresulttext.h"
#include "platform/com/guid.h"
#include "platform/win32/kernel.h"

namespace host {

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);

std::string AskForLogger(HMODULE module, const std::u16string& classIdText, const std::u16string& interfaceIdText)
{
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
    if (getClassObject == nullptr) return "it is no logger: it does not export DllGetClassObject";
    CLSID classId;
    IID interfaceId;
    // If either text does not parse as a GUID, both ids fall back to the built-in pair, so a
    // parsed id is never mixed with a built-in one.
    if (FAILED(StringToGuid(classIdText.c_str(), &classId)) || FAILED(StringToGuid(interfaceIdText.c_str(), &interfaceId))) {
        classId = CLSID_ScribixFile;
        interfaceId = IID_IFilterLogger;
    }
    IUnknown* created = nullptr;
    HRESULT hr = getClassObject(classId, interfaceId, reinterpret_cast<void**>(&created));
    // A success that gives a null object counts as a failure, so QueryInterface below is never
    // called through null.
    if (SUCCEEDED(hr) && created == nullptr) hr = E_POINTER;
    if (FAILED(hr)) return "it is no logger: it gives no object of class " + platform::com::GuidToString(classId) + " (" + DescribeHresult(hr) + ")";
    IFilterLogger* logger = nullptr;
    hr = created->QueryInterface(IID_IFilterLogger, reinterpret_cast<void**>(&logger));
    created->Release();
    if (FAILED(hr) || logger == nullptr) return "it is no logger: what it gives for class " + platform::com::GuidToString(classId) + " is no filter logger";
    const bool active = logger->IsActive();
    logger->Release();
    return active ? std::string() : "the logger it gives says that it writes nothing";
}

}  // namespace

std::string WhyNoLogger(const LoggerLibrary& library, const std::u16string& classId, const std::u16string& interfaceId)
{
    HMODULE module = LoadLibraryW(library.path.c_str());
    if (module == nullptr) {
        const char* reason = dlerror();
        // The loader's own text comes first; the Win32 last error is used only when dlerror has
        // nothing to say.
        return std::string("it cannot be loaded: ") + (reason ? reason : HresultWords(HRESULT_FROM_WIN32(GetLastError())));
    }
    const std::string why = AskForLogger(module, classId, interfaceId);
    FreeLibrary(module);
    return why;
}

}  // namespace host
