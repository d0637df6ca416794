#include "modulelogger.h"

#include "dummylogger.h"

ModuleLoggerHolder ModuleLogger;

namespace {
IFilterLogger* SilentLogger()
{
    // Never released: it serves log calls made before creation and after detach. A static object
    // rather than a heap one, so that unloading the plug-in leaves nothing behind.
    static DummyLogger silent;
    return &silent;
}
}  // namespace

IFilterLogger* ModuleLoggerHolder::Get() const noexcept
{
    IFilterLogger* logger = __atomic_load_n(&_logger, __ATOMIC_ACQUIRE);
    return logger ? logger : SilentLogger();
}

IFilterLogger* ModuleLoggerHolder::operator->() const noexcept { return Get(); }

bool ModuleLoggerHolder::IsSet() const noexcept { return __atomic_load_n(&_logger, __ATOMIC_ACQUIRE) != nullptr; }

bool ModuleLoggerHolder::TrySet(IFilterLogger* logger) noexcept
{
    IFilterLogger* expected = nullptr;
    return __atomic_compare_exchange_n(&_logger, &expected, logger, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

IFilterLogger* ModuleLoggerHolder::Take() noexcept { return __atomic_exchange_n(&_logger, nullptr, __ATOMIC_ACQ_REL); }
