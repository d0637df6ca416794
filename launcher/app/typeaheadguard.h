// Keys typed before a screen was on view were meant for what was there before it: a Return
// pressed right after the click that opens the next screen would press that screen's default
// button, which the user never saw. A screen with this guard drops every key pressed, by the
// window system's own time of the press, before the screen had been on view for a moment; keys
// pressed after it act as usual.
#pragma once

#include <wx/eventfilter.h>

#include <chrono>
#include <cstdint>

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
  bool TakesKeyPressedAt(long timestamp) const;

  wxTopLevelWindow* m_screen;
  bool m_onView = false;
  // The X server's time from which keys are taken; where there is no X server, the time on this
  // side instead, compared with when a key arrives.
  bool m_serverTime = false;
  std::uint32_t m_takesKeysFrom = 0;
  std::chrono::steady_clock::time_point m_takesKeysFromHere;
};
