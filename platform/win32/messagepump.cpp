/*
 * Holds one installed pump behind a mutex; PumpPendingMessages copies it under the lock and calls
 * the copy unlocked, so a pump may replace itself.
 */
#include "platform/win32/messagepump.h"

#include <mutex>

namespace {
std::mutex gPumpLock;
platform::win32::MessagePump gPump;
}  // namespace

void platform::win32::SetMessagePump(MessagePump pump)
{
    std::lock_guard<std::mutex> hold(gPumpLock);
    gPump = std::move(pump);
}

void platform::win32::PumpPendingMessages(bool paintOnly)
{
    MessagePump pump;
    {
        std::lock_guard<std::mutex> hold(gPumpLock);
        pump = gPump;
    }
    if (pump) pump(paintOnly);
}
