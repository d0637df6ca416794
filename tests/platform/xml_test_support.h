// Helpers shared by the XML service tests.
#pragma once

#include <atlbase.h>
#include <msxml6.h>
#include <objbase.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace xmltest {

inline std::string U8(const WCHAR* text, int length)
{
    return platform::text::ToUtf8(std::u16string_view(text, size_t(length)));
}
inline std::string U8(const std::u16string& text)
{
    return platform::text::ToUtf8(text);
}
inline std::u16string W(const std::string& text)
{
    return platform::text::FromUtf8(text);
}

// A VARIANT that owns what it holds.
struct Var {
    Var() { VariantInit(&v); }
    explicit Var(IUnknown* object) : Var()
    {
        v.vt = VT_UNKNOWN;
        v.punkVal = object;
        if (object) object->AddRef();
    }
    explicit Var(const std::u16string& text) : Var()
    {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    ~Var() { VariantClear(&v); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    VARIANT v;
};

// A sequential stream (and nothing else) that hands out its bytes a few at a time, so that
// reads cut characters and markup anywhere; it can fail once it has given failAfter bytes.
class TrickleStream final : public ISequentialStream {
public:
    TrickleStream(std::string bytes, ULONG step, size_t failAfter = std::string::npos, HRESULT failure = E_FAIL)
        : _bytes(std::move(bytes)), _step(step), _failAfter(failAfter), _failure(failure)
    {
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream)) {
            *ppv = static_cast<ISequentialStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override
    {
        ULONG count = --_references;
        if (count == 0) delete this;
        return count;
    }
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (_position >= _failAfter) return _failure;
        const size_t count = std::min<size_t>({cb, _step, _bytes.size() - _position});
        std::memcpy(pv, _bytes.data() + _position, count);
        _position += count;
        *pcbRead = static_cast<ULONG>(count);
        return count == cb ? S_OK : (_position == _bytes.size() ? S_FALSE : S_OK);
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }

private:
    ~TrickleStream() = default;
    std::atomic<ULONG> _references{1};
    std::string _bytes;
    ULONG _step;
    size_t _failAfter;
    HRESULT _failure;
    size_t _position = 0;
};

// A folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder()
        : _path(std::filesystem::temp_directory_path() /
              ("xmltest-" + std::to_string(getpid()) + "-" + std::to_string(_counter++)))
    {
        std::filesystem::create_directories(_path);
    }
    ~TempFolder() { std::filesystem::remove_all(_path); }
    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string path = (_path / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string Path(const std::string& name) const { return (_path / name).string(); }

private:
    static inline int _counter = 0;
    std::filesystem::path _path;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One entity of 10 KB referenced 20,000 times: a small document whose text is 200 MB.
inline std::string WideEntityExpansion(bool inAttribute)
{
    std::string text = "<!DOCTYPE r [<!ENTITY big '" + std::string(10000, 'x') + "'>]>";
    std::string references;
    for (int i = 0; i < 20000; ++i)
        references += "&big;";
    text += inAttribute ? "<r>" : "<r>" + references;
    if (inAttribute) {
        for (int i = 0; i < 2000; ++i)
            text += "<a v='&big;&big;&big;&big;&big;&big;&big;&big;&big;&big;'/>";
    }
    return text + "</r>";
}

// The "billion laughs" document: ten levels of entities that each repeat the one below ten
// times, used once in content or once in an attribute value.
inline std::string BillionLaughs(bool inAttribute)
{
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        text += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int k = 0; k < 10; ++k)
            text += "&lol" + std::to_string(level - 1) + ";";
        text += "\">";
    }
    text += inAttribute ? "]><lolz a=\"&lol9;\"/>" : "]><lolz>&lol9;</lolz>";
    return text;
}

// ASCII as UTF-16 with the byte order mark of its order; without it when `mark` is false.
inline std::string Utf16(const std::string& ascii, bool littleEndian, bool mark = true)
{
    std::string bytes = !mark ? "" : littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        bytes += littleEndian ? c : '\0';
        bytes += littleEndian ? '\0' : c;
    }
    return bytes;
}

// UTF-16LE with its byte order mark that declares `encoding`, blanks up to byte `at`, then
// big-endian's byte order mark and `markup` big-endian. A converter for the name that takes the
// mark for one, handed the rest at that byte, reads the markup; UTF-16LE reads no markup there.
inline std::string Utf16TurningBigEndian(const std::string& encoding, size_t at, const std::string& markup)
{
    std::string bytes = Utf16("<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>", true);
    while (bytes.size() + 2 <= at) bytes += std::string(" \0", 2);
    return bytes + "\xFE\xFF" + Utf16(markup, false, false);
}

}  // namespace xmltest
