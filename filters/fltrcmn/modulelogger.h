// The module-wide logger of one filter plug-in: every log call of the plug-in goes through it.
#pragma once

#include "filterlogger.h"

class ModuleLoggerHolder {
public:
    // The held logger; while none is held, a silent one, so that no log call goes through a
    // missing logger.
    IFilterLogger* operator->() const noexcept;
    IFilterLogger* Get() const noexcept;
    bool IsSet() const noexcept;
    // Takes over the caller's reference. Answers false (and releases nothing) when a logger is
    // already held; the caller then keeps its reference.
    bool TrySet(IFilterLogger* logger) noexcept;
    // Takes the held logger out (the caller releases it); null when none was held.
    IFilterLogger* Take() noexcept;

private:
    IFilterLogger* volatile _logger = nullptr;
};

extern ModuleLoggerHolder ModuleLogger;
