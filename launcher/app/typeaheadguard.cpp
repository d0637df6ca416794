#include "typeaheadguard.h"

#include <wx/event.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <optional>

// Xlib last: its macros (None, Bool, Status...) clash with names in the toolkit's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The X server's time now, after every request sent so far (the screen's map among them): a
// property change on a window of our own, and the time of its notification. Nothing where the
// toolkit does not run on an X server.
std::optional<std::uint32_t> ServerTimeNow() {
#ifdef __WXGTK__
  const wxDisplayInfo info = wxGetDisplayInfo();
  if (info.type != wxDisplayX11 || info.dpy == nullptr) return std::nullopt;
  auto* display = static_cast<Display*>(info.dpy);
  static Display* madeOn = nullptr;
  static Window clock = 0;
  static Atom property = 0;
  if (madeOn != display) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    clock = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                          CopyFromParent, CWEventMask, &attributes);
    property = XInternAtom(display, "QUENLO_SERVER_TIME", False);
    madeOn = display;
  }
  const unsigned char byte = 0;
  XChangeProperty(display, clock, property, XA_STRING, 8, PropModeReplace, &byte, 1);
  XEvent event;
  // Takes only this notification from the queue; the toolkit reads the rest as usual.
  XIfEvent(
      display, &event,
      [](Display*, XEvent* candidate, XPointer window) -> Bool {
        return candidate->type == PropertyNotify && candidate->xproperty.window == *reinterpret_cast<Window*>(window);
      },
      reinterpret_cast<XPointer>(&clock));
  return static_cast<std::uint32_t>(event.xproperty.time);
#else
  return std::nullopt;
#endif
}

}  // namespace

TypeAheadGuard::TypeAheadGuard(wxTopLevelWindow* screen) : m_screen(screen) {
  m_screen->Bind(wxEVT_SHOW, &TypeAheadGuard::OnShow, this);
  wxEvtHandler::AddFilter(this);
}

TypeAheadGuard::~TypeAheadGuard() {
  wxEvtHandler::RemoveFilter(this);
  m_screen->Unbind(wxEVT_SHOW, &TypeAheadGuard::OnShow, this);
}

void TypeAheadGuard::OnShow(wxShowEvent& event) {
  event.Skip();
  m_onView = event.IsShown();
  if (!m_onView) return;
  if (const std::optional<std::uint32_t> now = ServerTimeNow()) {
    m_serverTime = true;
    m_takesKeysFrom = *now + static_cast<std::uint32_t>(kKeysTakenAfter.count());
  } else {
    m_serverTime = false;
    m_takesKeysFromHere = std::chrono::steady_clock::now() + kKeysTakenAfter;
  }
}

bool TypeAheadGuard::TakesKeyPressedAt(long timestamp) const {
  // A key without a time was made by the program itself, not typed.
  if (timestamp == 0) return true;
  if (!m_onView) return false;
  if (!m_serverTime) return std::chrono::steady_clock::now() >= m_takesKeysFromHere;
  // The server's clock wraps around after 49 days.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(timestamp) - m_takesKeysFrom) >= 0;
}

int TypeAheadGuard::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_DOWN && type != wxEVT_CHAR) return Event_Skip;
  auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
  if (window == nullptr || wxGetTopLevelParent(window) != m_screen) return Event_Skip;
  return TakesKeyPressedAt(static_cast<wxKeyEvent&>(event).GetTimestamp()) ? Event_Skip : Event_Processed;
}
