// The silent logger: used whenever no real logger is configured.
#pragma once

#include "filterlogger.h"

// Satisfies IFilterLogger while writing nothing: each log call ignores its format and arguments
// and answers S_OK, and IsActive answers false.
class DummyLogger final : public IFilterLogger {
public:
    DummyLogger();
    virtual ~DummyLogger() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Ignores the configuration string and answers 0.
    int Configure(const WCHAR*) override { return 0; }
    void IncreaseIndent() override {}
    void DecreaseIndent() override {}
    bool IsActive() override { return false; }
    HRESULT LogException(const WCHAR*, const WCHAR*, ...) override { return S_OK; }
    HRESULT LogCritical(const WCHAR*, const WCHAR*, ...) override { return S_OK; }
    HRESULT LogError(const WCHAR*, const WCHAR*, ...) override { return S_OK; }
    HRESULT LogWarning(const WCHAR*, const WCHAR*, ...) override { return S_OK; }
    HRESULT LogNotify(const WCHAR*, const WCHAR*, ...) override { return S_OK; }
    HRESULT LogTrace(const WCHAR*, const WCHAR*, ...) override { return S_OK; }
    HRESULT LogEntry(const WCHAR*, const WCHAR*, ...) override { return S_OK; }
    HRESULT LogExit(const WCHAR*, const WCHAR*, ...) override { return S_OK; }

private:
    // Reference count behind AddRef and Release; it starts at 0.
    LONG _refCount = 0;
};
