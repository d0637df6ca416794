// Keys typed before a screen was on view were meant for what was there before it: a Return
// pressed right after the click that opens the next screen would press that screen's default
// button, which the user never saw. A screen with this guard drops every key pressed, by the
// window system's own time of the press, before the screen had been on view for a moment; keys
// pressed after it act as usual. A key held down since then does nothing until it is released:
// the window system repeats a held key as fresh presses, so the guard keeps, per key, whether it
// was down when the screen showed or had a press dropped, until the key is really up again.
#pragma once

#include <wx/eventfilter.h>

#include <bitset>
#include <chrono>
#include <cstdint>

class wxActivateEvent;
class wxShowEvent;
class wxTopLevelWindow;

// How long a screen is on view before it takes keys: more than a person needs to see that a new
// screen came, less than one needs to read it.
inline constexpr std::chrono::milliseconds kKeysTakenAfter(500);

class TypeAheadGuard : public wxEventFilter {
 public:
  // Kept by the screen, as a member.
  explicit TypeAheadGuard(wxTopLevelWindow* screen);
  ~TypeAheadGuard() override;
  TypeAheadGuard(const TypeAheadGuard&) = delete;
  TypeAheadGuard& operator=(const TypeAheadGuard&) = delete;

  int FilterEvent(wxEvent& event) override;

 private:
  void OnShow(wxShowEvent& event);
  void OnActivate(wxActivateEvent& event);
  bool TakesKeyPressedAt(long timestamp) const;
  // Forgets the held keys that are up now; a release that the screen did not see (the focus was
  // elsewhere) then counts as well.
  void ForgetReleasedKeys();

  wxTopLevelWindow* m_screen;
  bool m_onView = false;
  // The X server's time from which keys are taken; where there is no X server, the time on this
  // side instead, compared with when a key arrives.
  bool m_serverTime = false;
  std::uint32_t m_takesKeysFrom = 0;
  std::chrono::steady_clock::time_point m_takesKeysFromHere;
  // The keys, by the window system's key code, held down since before the screen took keys.
  std::bitset<256> m_held;
};
