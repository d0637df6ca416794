// The HTML button on a real (virtual) screen: its painted states, real mouse and keyboard input,
// its notifications, labels with colours and links, and a font change.
#include "guitest.h"

#include "htmlbutton.h"
#include "themebuttonmargins.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A screen point away from every test window.
const wxPoint kAway(1000, 740);
// The flag combination buttons use on screen; Add uses it unless a test passes another.
constexpr long kScreenStyle = HtmlButtonThemed | HtmlButtonFocusInset | HtmlButtonFrame;  // 0x1404

// Remembers the links it was asked to open instead of opening them.
class RecordingButton : public HtmlButton {
 public:
  using HtmlButton::HtmlButton;
  // The targets in the order the button asked for them.
  std::vector<wxString> opened;

 protected:
  // Recording instead of opening lets a test check which links would open without leaving the
  // process.
  void OpenLink(const wxString& target) override { opened.push_back(target); }
};

// Visits every pixel and passes its red, green and blue (0–255) to `match`; alpha plays no part.
int CountPixels(const wxImage& image, const std::function<bool(int, int, int)>& match) {
  int count = 0;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (match(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y))) ++count;
    }
  }
  return count;
}

// A pixel counts only when all three channels are under 100: black text counts, a mid grey of 128
// does not.
int DarkPixels(const wxImage& image) {
  return CountPixels(image, [](int r, int g, int b) { return r < 100 && g < 100 && b < 100; });
}

// Sizes are compared first, so std::equal never reads past `b`. Only the RGB bytes, three per
// pixel, are compared.
bool SameImage(const wxImage& a, const wxImage& b) {
  return a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

class HtmlButtonTest : public GuiTest {
 protected:
  // A skipped test gets no frame. The panel's handlers record the id of each click, enter and
  // leave that reaches it from the buttons.
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    m_frame = new wxFrame(nullptr, wxID_ANY, "HtmlButton", wxPoint(0, 0), wxSize(420, 200));
    m_panel = new wxPanel(m_frame);
    m_panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_clicks.push_back(e.GetId()); });
    m_panel->Bind(EVT_HTMLBUTTON_ENTER, [this](wxCommandEvent& e) { m_entered.push_back(e.GetId()); });
    m_panel->Bind(EVT_HTMLBUTTON_LEAVE, [this](wxCommandEvent& e) { m_left.push_back(e.GetId()); });
  }

  // Buttons are children of the panel and default to id 5100 at 20,20, so a second button in a
  // test needs its own id and place.
  template <typename Button = HtmlButton>
  Button* Add(const wxString& label, long style = kScreenStyle, wxWindowID id = 5100,
              const wxPoint& pos = wxPoint(20, 20), const wxSize& size = wxDefaultSize) {
    return new Button(m_panel, id, label, pos, size, style);
  }

  // The pointer is moved away first so no button starts hovered. Focus is then given to the frame,
  // and the screen is settled after each step.
  void Show() {
    MoveMouseTo(kAway);
    m_frame->Show();
    Settle();
    FocusWindow(m_frame);
    Settle();
  }

  static wxRect ScreenRect(wxWindow* window) { return window->GetScreenRect(); }
  // Screen coordinates, as MoveMouseTo and xdotool expect.
  static wxPoint Centre(wxWindow* window) {
    const wxRect r = ScreenRect(window);
    return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
  }
  // Gives every shot of this suite a common prefix in the screenshot folder.
  static std::string ShotName(const std::string& state) {
    return std::string("htmlbutton_") + state;
  }

  wxFrame* m_frame = nullptr;
  wxPanel* m_panel = nullptr;
  std::vector<int> m_clicks;
  std::vector<int> m_entered;
  std::vector<int> m_left;
};

// The other button takes focus first, so the `normal` shot has no focus rectangle and can later be
// told apart from `focused`.
TEST_F(HtmlButtonTest, PaintsEachStateAndNotifiesHover) {
  HtmlButton* button = Add("<b>Accept</b> terms");
  HtmlButton* other = Add("Other", kScreenStyle, 5101, wxPoint(200, 20));
  Show();
  other->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return other->HasFocus(); }));
  const wxRect rect = ScreenRect(button);

  const wxImage normal = Screenshot(rect, ShotName("normal"));
  ASSERT_TRUE(normal.IsOk()) << "no screenshot";
  EXPECT_GT(DarkPixels(normal), 20) << "the label is drawn";
  // The markup is gone from the window text: "<b>Accept</b> terms" reads "Accept terms".
  EXPECT_EQ(button->GetLabel(), "Accept terms") << "the window text is the label's plain text";

  MoveMouseTo(Centre(button));
  EXPECT_TRUE(PumpUntil([&] { return button->IsHovered(); }));
  EXPECT_TRUE(PumpUntil([&] { return !m_entered.empty(); }));
  EXPECT_EQ(m_entered, std::vector<int>{5100});
  const wxImage hover = Screenshot(rect, ShotName("hover"));
  EXPECT_FALSE(SameImage(normal, hover)) << "hover looks different";

  // Press and release are sent separately so the pressed state, and the absence of a click, can be
  // checked in between.
  Xdotool({"mousedown", "1"});
  EXPECT_TRUE(PumpUntil([&] { return button->IsPressed(); }));
  const wxImage pressed = Screenshot(rect, ShotName("pressed"));
  EXPECT_FALSE(SameImage(hover, pressed)) << "pressed looks different";
  EXPECT_TRUE(m_clicks.empty()) << "no click before the button is released";
  Xdotool({"mouseup", "1"});
  EXPECT_TRUE(PumpUntil([&] { return !m_clicks.empty(); }));
  EXPECT_EQ(m_clicks, std::vector<int>{5100});

  MoveMouseTo(kAway);
  EXPECT_TRUE(PumpUntil([&] { return !button->IsHovered() && !m_left.empty(); }));
  EXPECT_EQ(m_left, std::vector<int>{5100});

  button->SetFocus();
  EXPECT_TRUE(PumpUntil([&] { return button->HasFocus(); }));
  const wxImage focused = Screenshot(rect, ShotName("focused"));
  EXPECT_FALSE(SameImage(normal, focused)) << "the focus rectangle shows";

  // Focus is moved off before disabling so the disabled shot shows no focus rectangle.
  other->SetFocus();
  button->Disable();
  const wxImage disabled = Screenshot(rect, ShotName("disabled"));
  // Together these mean grey: no pixel under 100 in every channel, yet more than 20 under 200.
  EXPECT_EQ(DarkPixels(disabled), 0) << "a disabled label is greyed out";
  EXPECT_GT(CountPixels(disabled, [](int r, int g, int b) { return r < 200 && g < 200 && b < 200; }), 20)
      << "the greyed label is still visible";
}

// The disabled label is pure blue, so the check wants blue above 200 with red and green under 80;
// a greyed label would fail it.
TEST_F(HtmlButtonTest, DisabledLabelReplacesTheGreyOut) {
  HtmlButton* button = Add("Plain");
  button->SetDisabledLabel("<font color=\"#0000ff\">Not now</font>");
  button->Disable();
  Show();
  const wxImage image = Screenshot(ScreenRect(button), ShotName("disabled_label"));
  EXPECT_GT(CountPixels(image, [](int r, int g, int b) { return b > 200 && r < 80 && g < 80; }), 10)
      << "the disabled label is shown in its own colour, not greyed";
}

// This style makes the button disabled as soon as it is created. Even after Enable, the test
// expects no click event.
TEST_F(HtmlButtonTest, StartsDisabledStyleIsNotGreyedAndIgnoresClicks) {
  HtmlButton* button = Add("<b>Locked</b>", kScreenStyle | HtmlButtonStartsDisabled);
  EXPECT_FALSE(button->IsEnabled());
  Show();
  const wxImage image = Screenshot(ScreenRect(button), ShotName("style_0x10"));
  EXPECT_GT(DarkPixels(image), 20) << "style 0x10 keeps the label dark";

  button->Enable();
  Settle();
  // xdotool runs move, pause and click in one call, so the pointer is in place before the button
  // goes down.
  Xdotool({"mousemove", std::to_string(Centre(button).x), std::to_string(Centre(button).y), "sleep", "0.1",
           "click", "1"});
  PumpEvents(300);
  EXPECT_TRUE(m_clicks.empty()) << "left clicks on the label do nothing";
}

// `before` comes from a plain button, so it is the default colour. It is checked both before and
// after showing.
TEST_F(HtmlButtonTest, BodyColourPaintsTheLabelButLeavesTheButtonColour) {
  HtmlButton* plain = Add("x");
  const wxColour before = plain->GetHTMLBackgroundColour();
  HtmlButton* button = Add("<body bgcolor=\"#ff0000\"><font color=\"#ffffff\">Red</font></body>",
                           kScreenStyle, 5101, wxPoint(20, 80));
  EXPECT_EQ(button->GetHTMLBackgroundColour(), before) << "the button's colour field is unchanged";
  Show();
  const wxImage image = Screenshot(ScreenRect(button), ShotName("body_bgcolor"));
  // More than 100 strongly red pixels show that the body colour was painted inside the label.
  EXPECT_GT(CountPixels(image, [](int r, int g, int b) { return r > 230 && g < 30 && b < 30; }), 100);
  EXPECT_EQ(button->GetHTMLBackgroundColour(), before);
}

// An empty label still builds a cell, holding "<html> </html>", while the window text stays empty
// and nothing dark is drawn.
TEST_F(HtmlButtonTest, EmptyLabelShowsAnEmptyButton) {
  HtmlButton* button = Add("");
  ASSERT_NE(button->GetNormalCell(), nullptr);
  EXPECT_EQ(button->GetNormalCell()->GetLabel(), "<html> </html>");
  EXPECT_EQ(button->GetLabel(), "");
  Show();
  const wxImage image = Screenshot(ScreenRect(button), ShotName("empty_label"));
  ASSERT_TRUE(image.IsOk());
  EXPECT_EQ(DarkPixels(image), 0);
}

// Each key is checked against the running count, 1 then 2, so one key cannot pass for both.
TEST_F(HtmlButtonTest, SpaceAndEnterClickTheFocusedButton) {
  HtmlButton* button = Add("Go");
  Show();
  button->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return button->HasFocus(); }));

  Xdotool({"key", "space"});
  EXPECT_TRUE(PumpUntil([&] { return m_clicks.size() == 1; }));
  Xdotool({"key", "Return"});
  EXPECT_TRUE(PumpUntil([&] { return m_clicks.size() == 2; }));
  EXPECT_EQ(m_clicks, (std::vector<int>{5100, 5100}));
}

// Cancel (5101) is the default. Enter in the one-line text clicks it, a focused 5102 takes Enter
// itself, and the multi-line text keeps it, leaving the count at 2.
TEST_F(HtmlButtonTest, EnterReachesTheDefaultButton) {
  HtmlButton* cancel = Add("Cancel", kScreenStyle, 5101);
  Add("Other", kScreenStyle, 5102, wxPoint(200, 20));
  auto* line = new wxTextCtrl(m_panel, wxID_ANY, "one line", wxPoint(20, 80), wxSize(150, -1));
  auto* lines = new wxTextCtrl(m_panel, wxID_ANY, "", wxPoint(200, 80), wxSize(150, 60),
                               wxTE_MULTILINE);
  cancel->SetDefault();
  Show();

  line->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return line->HasFocus(); }));
  Xdotool({"key", "Return"});
  EXPECT_TRUE(PumpUntil([&] { return !m_clicks.empty(); }));
  EXPECT_EQ(m_clicks, std::vector<int>{5101}) << "Enter in a one-line text clicks the default";

  m_panel->FindWindow(5102)->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return m_panel->FindWindow(5102)->HasFocus(); }));
  Xdotool({"key", "Return"});
  EXPECT_TRUE(PumpUntil([&] { return m_clicks.size() == 2; }));
  EXPECT_EQ(m_clicks.back(), 5102) << "a focused button takes Enter itself";

  lines->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return lines->HasFocus(); }));
  Xdotool({"key", "Return"});
  PumpEvents(300);
  EXPECT_EQ(m_clicks.size(), 2u) << "Enter in a multi-line text is a line break";
}

// Ten i's are narrow in a proportional face and much wider in a monospaced one, hence the 1.5×
// check: 30 pixels before would need more than 45 after.
TEST_F(HtmlButtonTest, FontChangeLaysTheLabelsOutAgain) {
  HtmlButton* button = Add("iiiiiiiiii", kScreenStyle, 5100, wxPoint(20, 20), wxSize(300, 40));
  button->SetHoverLabel("<i>iiiiiiiiii</i>");
  Show();
  // Sums the widths of the laid-out words (terminal cells), not the width of their container.
  auto textWidth = [](const HtmlButtonCell* cell) {
    int width = 0;
    const wxHtmlCell* cells = cell->GetCells();
    for (wxHtmlTerminalCellsInterator it(cells->GetFirstTerminal(), cells->GetLastTerminal()); it; ++it) {
      width += it->GetWidth();
    }
    return width;
  };
  const int proportional = textWidth(button->GetNormalCell());
  Screenshot(ScreenRect(button), ShotName("font_before"));

  button->SetFont(wxFont(wxFontInfo(10).FaceName("DejaVu Sans Mono")));
  EXPECT_GT(textWidth(button->GetNormalCell()), proportional * 3 / 2)
      << "the label was laid out again in the new face";
  Screenshot(ScreenRect(button), ShotName("font_after"));

  // A new size lays the label out for the new width: the area inside the theme's margins, less
  // the pixel the label is drawn in from each side; a classic button's, 8 pixels less than it.
  button->SetSize(wxSize(200, 40));
  // With margins of 3 on each side, the themed button expects 200 - 3 - 3 - 4 = 190.
  const ButtonMargins margins = ThemeButtonMargins();
  EXPECT_EQ(button->GetNormalCell()->GetCells()->GetWidth(), 200 - margins.left - margins.right - 4);
  // This button has no themed style, so its expected width is 200 - 8 = 192, whatever the theme.
  HtmlButton* classic = Add("iiiiiiiiii", HtmlButtonFrame | HtmlButtonFocusInset, 5101, wxPoint(20, 80),
                            wxSize(300, 40));
  classic->SetSize(wxSize(200, 40));
  EXPECT_EQ(classic->GetNormalCell()->GetCells()->GetWidth(), 200 - 8);
}

// The non-breaking spaces keep the two links apart as separate cells with room between their
// centres.
TEST_F(HtmlButtonTest, LinksOpenExceptTheParentFolder) {
  auto* button = Add<RecordingButton>(
      "<a href=\"..\">up</a>&nbsp;&nbsp;&nbsp;&nbsp;<a href=\"https://example.invalid/\">web</a>",
      kScreenStyle, 5100, wxPoint(20, 20), wxSize(260, 44));
  Show();
  Screenshot(ScreenRect(button), ShotName("links"));

  // Each non-empty linked word's centre is its absolute position in the cell tree, plus the label
  // origin, plus half its size. That client point is then converted to screen pixels.
  std::vector<wxPoint> links;
  const wxHtmlCell* cells = button->GetNormalCell()->GetCells();
  for (wxHtmlTerminalCellsInterator it(cells->GetFirstTerminal(), cells->GetLastTerminal()); it; ++it) {
    if (it->GetLink() && !it->ConvertToText(nullptr).empty()) {
      const wxPoint at = it->GetAbsPos() + button->GetLabelOrigin() +
                         wxPoint(it->GetWidth() / 2, it->GetHeight() / 2);
      links.push_back(button->ClientToScreen(at));
    }
  }
  // Exactly the two links, "up" and "web"; anything else means the layout changed.
  ASSERT_EQ(links.size(), 2u);
  for (const wxPoint& at : links) {
    Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "sleep", "0.1", "click", "1"});
    // The 250 ms of pumping lets each click be handled before the next move.
    PumpEvents(250);
  }
  EXPECT_EQ(button->opened, std::vector<wxString>{"https://example.invalid/"})
      << "\"..\" is never opened";
  EXPECT_TRUE(m_clicks.empty()) << "a click on a link does not press the button";
}

}  // namespace
