/*
 * Builds the logger that a filter uses. CreateScribixger expands the configuration path, reads the
 * file through ReadConfigFile under a trust check and a size limit, and parses it with
 * ScribixConfigSaxHandler into a LoggerConfig. When that succeeds, it resolves the logger library
 * path, checks the file it names, loads it and asks its DllGetClassObject for an object that must
 * answer IID_IFilterLogger. If any of that fails, a DummyLogger takes its place, so not finding
 * the real logger does not fail the call. Either logger is then configured with the component's
 * string, or with the default string when the component has none.
 */
#include "scribixfactory.h"

#include <atlbase.h>
#include <msxml6.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "dummylogger.h"
#include "scribixconfigsaxhandler.h"
#include "trustedfile.h"

namespace {

// Paths are expanded into 520 characters including the terminator; longer results are refused.
constexpr DWORD kExpandedPathSize = 520;

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);

// Expands %NAME% references into at most kExpandedPathSize characters; false when it cannot.
bool ExpandPath(const WCHAR* source, WCHAR (&expanded)[kExpandedPathSize])
{
    // The return counts the terminator: 0 means failure, and a value above the buffer size is the
    // size that would be needed. For example, a 599-character expansion returns 600, and both
    // cases are rejected.
    DWORD needed = ExpandEnvironmentStringsW(source, expanded, kExpandedPathSize);
    return needed != 0 && needed <= kExpandedPathSize;
}

bool IsAbsolute(const std::u16string& path)
{
    // A rooted path such as \lib\x.dll counts as absolute.
    if (!path.empty() && (path[0] == u'/' || path[0] == u'\\')) return true;
    // A drive letter with a separator counts, e.g. C:\x.dll; C:x.dll does not, and so is joined to
    // the module folder.
    return path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
}

// The library to load: an absolute path as it is; anything else from the plug-in's own folder,
// never from the current folder or the loader's search path.
std::u16string LibraryPath(const std::u16string& path, const LoggerConfig& config)
{
    if (IsAbsolute(path)) return path;
    // No separator is inserted between the two, so a relative x.dll ends up as ModuleFolder
    // followed directly by x.dll.
    return std::u16string(config.ModuleFolder.GetString()) + path;
}

// The file the loader would load for a library name.
std::string NativeLibraryFile(const std::u16string& path)
{
    std::string native = platform::win32::NativePath(path);
    if (native.size() >= 4) {
        std::string tail = native.substr(native.size() - 4);
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Example: Logger.DLL becomes Logger.so, since only the four-character tail is lowercased
        // for the test and the name before it stays as it was. The trust check looks at this name,
        // while LoadLibraryW gets the unchanged path.
        if (tail == ".dll") native = native.substr(0, native.size() - 4) + ".so";
    }
    return native;
}

bool Trusted(const std::string& nativePath, const char* what)
{
    std::string reason;
    // On refusal, the reason IsTrustedFile gave goes to the debugger output along with the path.
    if (IsTrustedFile(nativePath, reason)) return true;
    std::string text = std::string("Refusing ") + what + " " + nativePath + ": " + reason + "\n";
    OutputDebugStringA(text.c_str());
    return false;
}

}  // namespace

int HexDigitValue(WCHAR c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    // Characters that are not hex digits count as 0 rather than failing the conversion.
    return 0;
}

HRESULT StringToGuid(const WCHAR* text, GUID* out)
{
    // Only the opening brace, the closing brace and the total of 38 characters are checked; the
    // dash positions 9, 14, 19 and 24 are skipped over, not tested.
    if (text == nullptr || out == nullptr || text[0] != u'{' || wcslen(text) != 38) return E_INVALIDARG;
    if (text[37] != u'}') return E_FAIL;
    auto read = [&](int from, int digits) {
        unsigned long long value = 0;
        // Each field is read as hex digits from the most significant one. For example, in
        // {12345678-9ABC-DEF0-1234-56789ABCDEF0}, positions 1 to 8 give Data1 0x12345678 and
        // positions 10 to 13 give Data2 0x9ABC.
        for (int i = 0; i < digits; ++i) value = value * 16 + static_cast<unsigned>(HexDigitValue(text[from + i]));
        return value;
    };
    GUID g{};
    g.Data1 = static_cast<DWORD>(read(1, 8));
    g.Data2 = static_cast<WORD>(read(10, 4));
    g.Data3 = static_cast<WORD>(read(15, 4));
    g.Data4[0] = static_cast<BYTE>(read(20, 2));
    g.Data4[1] = static_cast<BYTE>(read(22, 2));
    // The last group of twelve digits starts at 25 and fills Data4[2] to Data4[7] two digits at a
    // time; the group before it filled Data4[0] and Data4[1].
    const int tail[6] = {25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<BYTE>(read(tail[i], 2));
    *out = g;
    return S_OK;
}

namespace {

// Tells the debugger output why the configuration could not be read; a missing file is no failure
// to tell.
void ReportParseFailure(HRESULT hr, const char* failure)
{
    // S_FALSE also counts as success here and prints nothing.
    if (SUCCEEDED(hr) || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return;
    char code[32];
    // The code is printed as eight hex digits, e.g. E_ACCESSDENIED as hr = 0x80070005.
    snprintf(code, sizeof code, "hr = 0x%08X\n", static_cast<unsigned>(hr));
    // Built whole rather than cut to a buffer: a refusal names the file, whose path may be long.
    std::string text = "ScribixFactory::ParseConfigString: ";
    if (failure != nullptr) text += std::string(failure) + ": ";
    OutputDebugStringA((text + code).c_str());
}

}  // namespace

HRESULT ScribixFactory::ReadConfigFile(const WCHAR* path, std::string& content, std::string* refusal)
{
    content.clear();
    // content is cleared first so no text from a previous call remains, and an absent file fails
    // quietly before any reading.
    if (path == nullptr || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

    HRESULT hr = S_OK;
    const char* failure = nullptr;
    std::string refused;
    try {
        // Read through one descriptor that is checked before anything is read from it: a FIFO, a
        // device or a huge file in place of the configuration would otherwise hold every filter.
        const std::string nativePath = platform::win32::NativePath(std::u16string(path));
        std::string reason;
        bool missing = false;
        // kLoggerConfigurationLimit caps how much is read, and missing reports a file that could
        // not be found.
        if (!ReadTrustedFile(nativePath, kLoggerConfigurationLimit, content, reason, &missing)) {
            if (missing) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);  // gone since the check above
            if (refusal != nullptr) *refusal = reason;
            // refused is declared outside the try, so the text that failure points to is still
            // alive when ReportParseFailure prints it below.
            refused = "Refusing logger configuration " + nativePath + ": " + reason;
            failure = refused.c_str();
            hr = E_ACCESSDENIED;
        }
    } catch (...) {
        // Any content read before the exception is discarded.
        content.clear();
        hr = E_FAIL;
        failure = "Caught unknown exception";
    }
    ReportParseFailure(hr, failure);
    return hr;
}

HRESULT ScribixFactory::ParseConfigContent(LoggerConfig& config, const std::string& content, const WCHAR* componentName)
{
    HRESULT hr = S_OK;
    const char* failure = nullptr;
    // The SAX reader is a COM object, so the thread joins a single-threaded apartment for the
    // parse. If the thread is already in another kind of apartment this fails, the parse runs
    // there, and CoUninitialize is skipped at the end.
    HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ScribixConfigSaxHandler* handler = nullptr;
    CComPtr<ISAXXMLReader> reader;
    try {
        CComPtr<IStream> stream;
        if (FAILED(platform::com::CreateStreamOnBytes(content.data(), content.size(), &stream))) {
            failure = "CreateStreamOnBytes() FAILED";
            throw HRESULT(E_OUTOFMEMORY);
        }
        // The handler is created with one reference, which this method owns and drops at the end.
        handler = new (std::nothrow) ScribixConfigSaxHandler();
        if (handler == nullptr) {
            failure = "new ScribixConfigSaxHandler() FAILED";
            throw HRESULT(E_OUTOFMEMORY);
        }
        // A failing step records its own message and throws its HRESULT to the catch below; a
        // success such as S_FALSE is passed back.
        auto check = [&](HRESULT result, const char* text) {
            if (FAILED(result)) {
                failure = text;
                throw result;
            }
            return result;
        };
        check(handler->SetComponentName(componentName), "pSaxHandler->SetComponentName() FAILED");
        check(reader.CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_ALL), "pSaxReader.CoCreateInstance() FAILED");
        check(reader->putContentHandler(handler), "pSaxReader->putContentHandler() FAILED");
        VARIANT input;
        VariantInit(&input);
        input.vt = VT_UNKNOWN;
        // The VARIANT borrows the stream without an extra reference and is never cleared; stream
        // stays alive until the try block ends, after parse has returned.
        input.punkVal = stream;
        check(reader->parse(input), "pSaxReader->parseURL() FAILED");
        // Each later assignment replaces hr, so hr ends as the interface id getter's result, and
        // an earlier S_FALSE is not what gets returned.
        hr = check(handler->GetDllPath(config.DllPath), "pSaxHandler->GetDllPath() FAILED");
        hr = check(handler->GetDefConfigStr(config.DefConfigStr), "pSaxHandler->GetDefConfigStr() FAILED");
        hr = check(handler->GetMyConfigStr(config.MyConfigStr), "pSaxHandler->GetMyConfigStr() FAILED");
        // An empty classid or intid gives E_FAIL and fails the whole parse, after which
        // CreateScribixger falls back to the dummy logger.
        hr = check(handler->GetClassIDStr(config.ClassIDStr), "pSaxHandler->GetClassIDStr() FAILED");
        hr = check(handler->GetInterfaceIDStr(config.InterfaceIDStr), "pSaxHandler->GetInterfaceIDStr() FAILED");
    } catch (HRESULT caught) {
        hr = caught;
        if (failure == nullptr) failure = "Caught HRESULT exception";
    } catch (...) {
        hr = E_FAIL;
        failure = "Caught unknown exception";
    }
    // This cleanup runs on every path, and the handler and reader are released before
    // CoUninitialize, so no COM object outlives the apartment it was made in.
    if (handler != nullptr) handler->Release();
    reader.Release();
    ReportParseFailure(hr, failure);
    if (SUCCEEDED(apartment)) CoUninitialize();
    return hr;
}

HRESULT ScribixFactory::ParseConfigString(LoggerConfig& config, const WCHAR* path, const WCHAR* componentName, std::string* refusal)
{
    std::string content;
    const HRESULT hr = ReadConfigFile(path, content, refusal);
    // A missing, refused or unreadable file returns before any COM work, so only text that was
    // read gets parsed.
    return FAILED(hr) ? hr : ParseConfigContent(config, content, componentName);
}

bool FindLoggerLibrary(const LoggerConfig& config, LoggerLibrary& library)
{
    // A path from the file wins; when the file gave none, DefaultDllPath is used.
    const WCHAR* configured = config.DllPath.GetLength() > 0 ? config.DllPath.GetString() : config.DefaultDllPath.GetString();
    WCHAR expanded[kExpandedPathSize] = {};
    if (configured == nullptr || !ExpandPath(configured, expanded)) return false;
    // path is what gets loaded, and file is the native name checked for trust.
    library.path = LibraryPath(expanded, config);
    library.file = NativeLibraryFile(library.path);
    return true;
}

HRESULT CreateScribixger(LoggerConfig& config, const WCHAR* componentName, IFilterLogger** out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    try {
        bool usable = false;
        WCHAR expanded[kExpandedPathSize] = {};
        // If the configuration path cannot be expanded or the parse fails, usable stays false and
        // the code goes straight to the dummy logger.
        if (ExpandPath(config.ConfigFilePath, expanded)) {
            usable = SUCCEEDED(ScribixFactory::ParseConfigString(config, expanded, componentName));
        }

        if (usable) {
            LoggerLibrary library;
            HMODULE module = nullptr;
            if (!FindLoggerLibrary(config, library)) {
                OutputDebugStringA("Failure to expand Logger dll path.\n");
            } else if (Trusted(library.file, "logger library")) {
                module = LoadLibraryW(library.path.c_str());
            }
            // The library stays loaded for the life of the process.
            auto getClassObject =
                module ? reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
            if (getClassObject != nullptr) {
                CLSID classId;
                IID interfaceId;
                // Bad id strings fall back to the built-in class and interface ids instead of
                // giving up on the library.
                if (FAILED(StringToGuid(config.ClassIDStr, &classId)) || FAILED(StringToGuid(config.InterfaceIDStr, &interfaceId))) {
                    OutputDebugStringA("String to guid conversion failed.\n");
                    classId = CLSID_ScribixFile;
                    interfaceId = IID_IFilterLogger;
                }
                // What comes back is used as a logger, so it must answer as one: a filter plug-in
                // named as the library hands out its filter object for its own class id.
                IUnknown* created = nullptr;
                HRESULT hr = getClassObject(classId, interfaceId, reinterpret_cast<void**>(&created));
                if (SUCCEEDED(hr) && created != nullptr) {
                    // The returned object is asked for IID_IFilterLogger whatever interface was
                    // requested, and the first reference is then released, leaving only the one in
                    // out.
                    hr = created->QueryInterface(IID_IFilterLogger, reinterpret_cast<void**>(out));
                    created->Release();
                }
                // This covers both a failing DllGetClassObject and a failing QueryInterface; out
                // is reset so that the dummy takes over.
                if (FAILED(hr) || *out == nullptr) {
                    OutputDebugStringA("Failed to create real logger.\n");
                    *out = nullptr;
                }
            }
        }

        // Reached with no logger when parsing failed, when the library was missing, refused or
        // lacked DllGetClassObject, or when its object would not answer as a logger.
        if (*out == nullptr) {
            auto* dummy = new (std::nothrow) DummyLogger();
            if (dummy == nullptr) {
                OutputDebugStringA("Failed to allocate dummy logger object.\n");
                return E_OUTOFMEMORY;
            }
            HRESULT hr = dummy->QueryInterface(IID_IFilterLogger, reinterpret_cast<void**>(out));
            // Releasing after QueryInterface leaves only the reference handed to the caller.
            dummy->Release();
            if (FAILED(hr)) {
                OutputDebugStringA("************************* Failed to create dummy logger.\n");
                return hr;
            }
        }

        (*out)->Configure(config.MyConfigStr.GetLength() > 0 ? config.MyConfigStr.GetString() : config.DefConfigStr.GetString());
        (*out)->LogTrace(nullptr, u"Logger configured for component %s.", componentName);
        return S_OK;
    } catch (HRESULT hr) {
        OutputDebugStringA("************************* Failed HRESULT in CreateScribixger.\n");
        // A throw after out was set, such as from Configure or LogTrace, releases the logger so
        // the caller never gets a pointer together with a failure.
        if (*out != nullptr) {
            (*out)->Release();
            *out = nullptr;
        }
        return hr;
    } catch (...) {
        OutputDebugStringA("************************* Unexpected failure in CreateScribixger.\n");
        if (*out != nullptr) {
            (*out)->Release();
            *out = nullptr;
        }
        return E_FAIL;
    }
}
