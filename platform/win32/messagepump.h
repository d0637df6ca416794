// The calling thread's message queue, as far as the launcher's engine needs one: while it waits
// for a program it lets the application handle its pending window events. The application
// installs the pump (the engine knows no GUI toolkit); without one, pumping does nothing.
#pragma once

#include <functional>

namespace platform::win32 {

// paintOnly: handle only repaint events and drop keyboard and mouse input.
using MessagePump = std::function<void(bool paintOnly)>;

// Replaces the installed pump (an empty function removes it).
void SetMessagePump(MessagePump pump);
// Runs the installed pump once over the pending events.
void PumpPendingMessages(bool paintOnly);

}  // namespace platform::win32
