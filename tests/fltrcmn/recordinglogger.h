// A logger that keeps every line it is given, installed as the module logger for one test.
#pragma once

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filterlogger.h"
#include "modulelogger.h"

struct LoggedLine {
    std::u16string level;
    std::u16string function;
    std::u16string text;
};

class RecordingLogger final : public IFilterLogger {
public:
    std::vector<LoggedLine> lines;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IFilterLogger) || IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IFilterLogger*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++_refCount; }
    ULONG Release() override
    {
        const ULONG count = --_refCount;
        if (count == 0) delete this;
        return count;
    }
    int Configure(const WCHAR*) override { return 0; }
    void IncreaseIndent() override {}
    void DecreaseIndent() override {}
    bool IsActive() override { return true; }

#define RECORDING_LOGGER_LEVEL(name)                                          \
    HRESULT Log##name(const WCHAR* function, const WCHAR* format, ...) override \
    {                                                                         \
        va_list args;                                                         \
        va_start(args, format);                                               \
        Record(u"" #name, function, format, args);                            \
        va_end(args);                                                         \
        return S_OK;                                                          \
    }
    RECORDING_LOGGER_LEVEL(Exception)
    RECORDING_LOGGER_LEVEL(Critical)
    RECORDING_LOGGER_LEVEL(Error)
    RECORDING_LOGGER_LEVEL(Warning)
    RECORDING_LOGGER_LEVEL(Notify)
    RECORDING_LOGGER_LEVEL(Trace)
    RECORDING_LOGGER_LEVEL(Entry)
    RECORDING_LOGGER_LEVEL(Exit)
#undef RECORDING_LOGGER_LEVEL

private:
    // Filters log from the pipeline's threads too (a shutdown comes on another one).
    void Record(const WCHAR* level, const WCHAR* function, const WCHAR* format, va_list args)
    {
        std::lock_guard guard(_lock);
        lines.push_back({level, function ? function : u"", platform::text::FormatWideStringV(format, args)});
    }

    std::atomic<ULONG> _refCount{1};
    std::mutex _lock;
};

// Installs a RecordingLogger as ModuleLogger for the test's duration.
class RecordingLoggerTest : public ::testing::Test {
protected:
    RecordingLogger* logger = new RecordingLogger();

    void SetUp() override
    {
        if (!ModuleLogger.TrySet(logger)) {
            logger->Release();
            logger = nullptr;
            FAIL() << "another logger is installed";
        }
    }
    void TearDown() override
    {
        if (logger != nullptr && ModuleLogger.Take() == logger) logger->Release();
    }
};
