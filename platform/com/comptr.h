// CComPtr, CComQIPtr and CComBSTR: owning holders for interface pointers and BSTRs.
#pragma once

#include <memory>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/unknown.h"
#include "platform/text/wide.h"

// Holds at most one counted reference to a T in the public field p. When p is non-null, this
// holder owns exactly one reference and gives it back on destruction, on reassignment or through
// Release.
template <typename T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    // Takes a new reference, so the caller still owns the one it had.
    CComPtr(T* p) noexcept : p(p)
    {
        if (p) p->AddRef();
    }
    // Delegates to the raw-pointer constructor, so the copy adds its own reference and both
    // holders own one.
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    // Steals the reference and leaves other empty, so the count does not change.
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~CComPtr() { Release(); }

    // The new object is AddRef'd before the old one is released. If the old object's last Release
    // destroys something that owned `other`, `other` stays alive. p already holds the new value
    // when Release runs, so re-entrant code sees it.
    CComPtr& operator=(T* other) noexcept
    {
        if (other != p) {
            if (other) other->AddRef();
            T* old = std::exchange(p, other);
            if (old) old->Release();
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    // Takes over other's reference, then releases the one this holder had. Self-move is a no-op.
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            T* old = std::exchange(p, std::exchange(other.p, nullptr));
            if (old) old->Release();
        }
        return *this;
    }

    operator T*() const noexcept { return p; }
    T* operator->() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    // Address for an out argument; the holder must be empty.
    T** operator&() noexcept { return &p; }
    // True when the holder is empty.
    bool operator!() const noexcept { return p == nullptr; }

    // p is cleared before the object's Release runs, so a destructor that reaches back into this
    // holder finds it empty. A second call does nothing.
    void Release() noexcept
    {
        if (T* old = std::exchange(p, nullptr)) old->Release();
    }
    // Takes ownership of a reference the caller already counted (no AddRef), and drops the
    // previous one.
    void Attach(T* other) noexcept
    {
        T* old = std::exchange(p, other);
        if (old) old->Release();
    }
    // Hands the owned reference to the caller without releasing it. The caller must Release it
    // later.
    T* Detach() noexcept { return std::exchange(p, nullptr); }
    // Gives the caller its own reference. An empty holder writes null and still answers S_OK.
    HRESULT CopyTo(T** out) const noexcept
    {
        if (!out) return E_POINTER;
        *out = p;
        if (p) p->AddRef();
        return S_OK;
    }
    // *out is cleared first, so every failure leaves it null. An empty holder answers E_POINTER.
    // The interface id comes from __uuidof(Q).
    template <typename Q>
    HRESULT QueryInterface(Q** out) const noexcept
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!p) return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
    }
    // The current reference is released first, because the runtime writes its result straight into
    // p.
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept
    {
        Release();
        return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(&p));
    }

    T* p = nullptr;
};

// Adds construction by query from any IUnknown. An argument that is already a T* picks the plain
// constructor instead, which AddRefs it without querying.
template <typename T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(T* p) noexcept : CComPtr<T>(p) {}
    // The reference returned by a successful query is owned as is, with no extra AddRef. A null
    // unknown leaves the holder empty.
    CComQIPtr(IUnknown* unknown) noexcept
    {
        if (unknown) unknown->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&this->p));
    }
};

// Owns one BSTR in m_str and frees it with SysFreeString on destruction or replacement.
class CComBSTR {
public:
    CComBSTR() noexcept = default;
    // A null text gives an empty holder (null), not a zero-length string.
    CComBSTR(const OLECHAR* text) : m_str(text ? SysAllocString(text) : nullptr) {}
    CComBSTR(int length, const OLECHAR* text) : m_str(SysAllocStringLen(text, static_cast<UINT>(length))) {}
    // Copies by stored length, so characters after an embedded null are kept.
    CComBSTR(const CComBSTR& other) : m_str(other.m_str ? SysAllocStringLen(other.m_str, SysStringLen(other.m_str)) : nullptr) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }
    // The copy is allocated before the held string is freed.
    CComBSTR& operator=(const CComBSTR& other)
    {
        if (this != std::addressof(other)) {
            BSTR copy = other.m_str ? SysAllocStringLen(other.m_str, SysStringLen(other.m_str)) : nullptr;
            SysFreeString(std::exchange(m_str, copy));
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        if (this != std::addressof(other)) SysFreeString(std::exchange(m_str, std::exchange(other.m_str, nullptr)));
        return *this;
    }
    // The new string is allocated before the old one is freed.
    CComBSTR& operator=(const OLECHAR* text)
    {
        SysFreeString(std::exchange(m_str, text ? SysAllocString(text) : nullptr));
        return *this;
    }
    operator BSTR() const noexcept { return m_str; }
    // Writes through this address replace m_str without freeing what it held.
    BSTR* operator&() noexcept { return &m_str; }
    bool operator!() const noexcept { return m_str == nullptr; }
    UINT Length() const noexcept { return SysStringLen(m_str); }
    void Empty() noexcept { SysFreeString(std::exchange(m_str, nullptr)); }
    // Takes ownership of text and frees the string held before.
    void Attach(BSTR text) noexcept { SysFreeString(std::exchange(m_str, text)); }
    // Returns the string without freeing it; the caller becomes its owner.
    BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
    // Returns a new duplicate that the caller must free; an empty holder gives null.
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }

    BSTR m_str = nullptr;
};
