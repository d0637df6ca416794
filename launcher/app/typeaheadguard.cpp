#include "typeaheadguard.h"

#include <wx/event.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <bitset>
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

// The keys that are down now, by key code; nothing where the toolkit does not run on an X server.
std::optional<std::bitset<256>> KeysDownNow() {
#ifdef __WXGTK__
  const wxDisplayInfo info = wxGetDisplayInfo();
  if (info.type != wxDisplayX11 || info.dpy == nullptr) return std::nullopt;
  char keys[32] = {};
  XQueryKeymap(static_cast<Display*>(info.dpy), keys);
  std::bitset<256> down;
  for (std::size_t code = 0; code < down.size(); ++code) {
    if ((static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1) down.set(code);
  }
  return down;
#else
  return std::nullopt;
#endif
}

// The window system's code of the key; none (0) for a key the program made.
unsigned KeyCodeOf(const wxKeyEvent& event) {
#ifdef __WXGTK__
  // The toolkit keeps the hardware key code among the raw flags.
  const unsigned code = event.GetRawKeyFlags();
  return code < 256 ? code : 0;
#else
  (void)event;
  return 0;
#endif
}

}  // namespace

TypeAheadGuard::TypeAheadGuard(wxTopLevelWindow* screen) : m_screen(screen) {
  m_screen->Bind(wxEVT_SHOW, &TypeAheadGuard::OnShow, this);
  m_screen->Bind(wxEVT_ACTIVATE, &TypeAheadGuard::OnActivate, this);
  wxEvtHandler::AddFilter(this);
}

TypeAheadGuard::~TypeAheadGuard() {
  wxEvtHandler::RemoveFilter(this);
  m_screen->Unbind(wxEVT_ACTIVATE, &TypeAheadGuard::OnActivate, this);
  m_screen->Unbind(wxEVT_SHOW, &TypeAheadGuard::OnShow, this);
}

void TypeAheadGuard::OnShow(wxShowEvent& event) {
  event.Skip();
  m_onView = event.IsShown();
  if (!m_onView) return;
  // Held since before the screen showed: whatever is down now.
  m_held = KeysDownNow().value_or(std::bitset<256>());
  if (const std::optional<std::uint32_t> now = ServerTimeNow()) {
    m_serverTime = true;
    m_takesKeysFrom = *now + static_cast<std::uint32_t>(kKeysTakenAfter.count());
  } else {
    m_serverTime = false;
    m_takesKeysFromHere = std::chrono::steady_clock::now() + kKeysTakenAfter;
  }
}

void TypeAheadGuard::OnActivate(wxActivateEvent& event) {
  event.Skip();
  if (event.GetActive()) ForgetReleasedKeys();
}

void TypeAheadGuard::ForgetReleasedKeys() {
  if (m_held.none()) return;
  if (const std::optional<std::bitset<256>> down = KeysDownNow()) {
    m_held &= *down;
  } else {
    m_held.reset();
  }
}

bool TypeAheadGuard::TakesKeyPressedAt(long timestamp) const {
  if (!m_onView) return false;
  if (!m_serverTime) return std::chrono::steady_clock::now() >= m_takesKeysFromHere;
  // The server's clock wraps around after 49 days.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(timestamp) - m_takesKeysFrom) >= 0;
}

int TypeAheadGuard::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  const bool release = type == wxEVT_KEY_UP;
  if (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_DOWN && type != wxEVT_CHAR && !release) return Event_Skip;
  auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
  if (window == nullptr || wxGetTopLevelParent(window) != m_screen) return Event_Skip;
  const auto& key = static_cast<wxKeyEvent&>(event);
  const unsigned code = KeyCodeOf(key);
  if (release) {
    // Where the window system repeats a held key as a release and a press, the key is still down
    // at the release: it stays held.
    if (code != 0 && m_held.test(code)) ForgetReleasedKeys();
    return Event_Skip;
  }
  // A key without a time was made by the program itself, not typed.
  if (key.GetTimestamp() == 0) return Event_Skip;
  if (code != 0 && m_held.test(code)) return Event_Processed;
  if (TakesKeyPressedAt(key.GetTimestamp())) return Event_Skip;
  // Dropped: and so are its repeats while it stays down.
  if (code != 0) m_held.set(code);
  return Event_Processed;
}
