/*
 * Implements a push button that paints itself and shows an HTML label, with up to five labels for
 * the normal, hover, pressed, disabled and focused states. ApplyLabel parses a label with a
 * wxHtmlWinParser into one slot; on each paint ChooseCell picks a slot from the pressed, hover,
 * focus and enabled state, and Render draws the frame, the image, the label and any greying or
 * focus rectangle into an offscreen bitmap. The mouse and key handlers keep m_pressed, m_hover and
 * m_spaceDown, and end in Click, which sends wxEVT_BUTTON through the button's own handlers first
 * and then on to the parent. Resizing and font changes parse every set label again for the new
 * layout width. Create makes the parser, so labels given before it are dropped.
 */
#include "htmlbutton.h"

#include "linkopener.h"
#include "themebuttonmargins.h"
#include "toolkitbounds.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <climits>

wxIMPLEMENT_DYNAMIC_CLASS(HtmlButton, wxControl);

// A double click goes to OnLeftDown as well, so a fast second click presses the button again
// instead of being lost.
wxBEGIN_EVENT_TABLE(HtmlButton, wxControl)
  EVT_PAINT(HtmlButton::OnPaint)
  EVT_BUTTON(wxID_ANY, HtmlButton::OnButton)
  EVT_LEFT_DOWN(HtmlButton::OnLeftDown)
  EVT_LEFT_DCLICK(HtmlButton::OnLeftDown)
  EVT_LEFT_UP(HtmlButton::OnLeftUp)
  EVT_MOTION(HtmlButton::OnMotion)
  EVT_ENTER_WINDOW(HtmlButton::OnEnter)
  EVT_LEAVE_WINDOW(HtmlButton::OnLeave)
  EVT_MOUSE_CAPTURE_LOST(HtmlButton::OnCaptureLost)
  EVT_SET_FOCUS(HtmlButton::OnFocus)
  EVT_KILL_FOCUS(HtmlButton::OnFocus)
  EVT_KEY_DOWN(HtmlButton::OnKeyDown)
  EVT_KEY_UP(HtmlButton::OnKeyUp)
  EVT_SIZE(HtmlButton::OnSize)
  EVT_SYS_COLOUR_CHANGED(HtmlButton::OnSysColourChanged)
wxEND_EVENT_TABLE()

namespace {

// Stands in for an empty label, so that parsing still yields cells and the Normal slot can become
// current.
const wxString kEmptyLabel = "<html> </html>";
// The label is laid out this much narrower than the button.
constexpr int kLayoutSlack = 8;
// The label inset of the focus-rectangle style.
constexpr int kFocusInset = 3;
// Layout width used to measure a label's natural extent.
constexpr int kMeasureWidth = 10000;

// The words of a parsed label as plain text, one blank between words.
wxString PlainText(const wxHtmlCell* cells) {
  wxString text;
  // Walks the terminal cells from first to last; a blank goes between two words only where a line
  // break is allowed there, so cells of one word stay joined.
  const wxHtmlCell* first = cells->GetFirstTerminal();
  const wxHtmlCell* last = cells->GetLastTerminal();
  // A label with no terminal cells gives an empty plain text.
  if (!first || !last) {
    return text;
  }
  for (wxHtmlTerminalCellsInterator it(first, last); it; ++it) {
    const wxString word = it->ConvertToText(nullptr);
    if (!word.empty() && !text.empty() && it->IsLinebreakAllowed()) {
      text += ' ';
    }
    text += word;
  }
  // Collapses each run of blanks, tabs, CR, LF and no-break spaces into one blank and drops
  // leading ones; Trim(true) then drops a trailing one. Example: " a\t\tb " becomes "a b".
  wxString collapsed;
  for (wxUniChar c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0;
    if (!blank) {
      collapsed += c;
    } else if (!collapsed.empty() && collapsed.Last() != ' ') {
      collapsed += ' ';
    }
  }
  collapsed.Trim(true);
  return collapsed;
}

// Enter in a window whose default item is an HtmlButton clicks that button, as the desktop does for
// its own buttons: unless a button has the focus (it takes Enter itself) or a multi-line text does.
void ClickDefaultOnEnter(wxKeyEvent& event) {
  // Skipped by default, so the key goes on to its usual handling unless this hook clicks a button.
  event.Skip();
  const int key = event.GetKeyCode();
  // Only a plain Enter or keypad Enter counts; any modifier held leaves the key alone.
  if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.HasAnyModifiers()) {
    return;
  }
  wxWindow* focus = wxWindow::FindFocus();
  if (dynamic_cast<HtmlButton*>(focus) || dynamic_cast<wxButton*>(focus)) {
    return;
  }
  if (auto* text = dynamic_cast<wxTextCtrl*>(focus); text && text->IsMultiLine()) {
    return;
  }
  // From the window the key came from to its top-level window and its default item; if any step is
  // not of the expected type, nothing is clicked.
  auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
  auto* top = dynamic_cast<wxTopLevelWindow*>(window ? wxGetTopLevelParent(window) : nullptr);
  auto* button = top ? dynamic_cast<HtmlButton*>(top->GetDefaultItem()) : nullptr;
  if (button && button->IsShownOnScreen() && button->IsEnabled()) {
    // Consumes the key so that no other handler acts on the same Enter.
    event.Skip(false);
    button->Click();
  }
}

}  // namespace

// The mouse helper tracks links over this window.
HtmlButton::HtmlButton() : wxHtmlWindowMouseHelper(this) { Init(); }

HtmlButton::HtmlButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                       const wxSize& size, long style, const wxValidator& validator,
                       const wxString& name)
    : wxHtmlWindowMouseHelper(this) {
  Init();
  Create(parent, id, label, pos, size, style, validator, name);
}

HtmlButton::~HtmlButton() {
  // A button destroyed in the middle of a press releases the mouse it captured.
  if (HasCapture()) {
    ReleaseMouse();
  }
  if (m_parser) {
    m_parser->SetDC(nullptr);
  }
}

void HtmlButton::Init() {
  // The control paints every pixel itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
}

bool HtmlButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                        const wxSize& size, long style, const wxValidator& validator,
                        const wxString& name) {
  // The style is kept here for painting and input; the window itself is created borderless.
  m_htmlStyle = style;
  // The style bits are the button's own; the window itself gets no border.
  if (!wxControl::Create(parent, id, pos, wxSize(1, 1), wxBORDER_NONE, validator, name)) {
    return false;
  }
  // This style also turns off the automatic greying in Render and ignores left clicks in
  // OnLeftDown.
  if (style & HtmlButtonStartsDisabled) {
    Enable(false);
  }
  wxControl::SetFont(parent->GetFont());
  // The starting HTML background; ApplyLabel restores it after each parse.
  m_htmlBackground = GetBackgroundColour();
  RecreateGreyBrush();
  m_hover = false;

  // The parser measures text in a device context of its own.
  m_parserBitmap = std::make_unique<wxBitmap>(1, 1);
  m_parserDC = std::make_unique<wxMemoryDC>(*m_parserBitmap);
  m_fileSystem = std::make_unique<wxFileSystem>();
  // The parser reports to this button's window-interface overrides, which is how a label's body
  // colour and image reach ApplyLabel.
  m_parser = std::make_unique<wxHtmlWinParser>(this);
  m_parser->SetDC(m_parserDC.get(), 1.0);
  m_parser->SetFS(m_fileSystem.get());

  // The label is parsed before SetInitialSize, so that a default size can come from DoGetBestSize
  // and the parsed normal label.
  SetLabel(label);
  SetInitialSize(size);
  Move(pos);
  return true;
}

const HtmlButtonCell* HtmlButton::GetNormalCell() const { return m_cells[Normal].get(); }

void HtmlButton::SetLabel(const wxString& label) { ApplyLabel(Normal, label); }
void HtmlButton::SetPressedLabel(const wxString& label) { ApplyLabel(Pressed, label); }
void HtmlButton::SetHoverLabel(const wxString& label) { ApplyLabel(Hover, label); }
void HtmlButton::SetDisabledLabel(const wxString& label) { ApplyLabel(Disabled, label); }
void HtmlButton::SetFocusLabel(const wxString& label) { ApplyLabel(Focused, label); }

bool HtmlButton::DrawsThemed() const {
  // Both bits are needed; the theme alone, without the frame bit, gives the unthemed layout.
  return (m_htmlStyle & HtmlButtonFrame) && (m_htmlStyle & HtmlButtonThemed);
}

// Themed: inside the theme's margins and one pixel more on each side; with margins 6, 4, 6, 4 a
// 100x30 button gives (7, 5, 86, 20). Otherwise: a 3-pixel focus inset and one pixel more while a
// framed button is pressed; 80x24 pressed with both bits gives (4, 4, 72, 16).
wxRect HtmlButton::LabelArea(const wxSize& size, bool pressed) const {
  if (DrawsThemed()) {
    const ButtonMargins margins = ThemeButtonMargins();
    return wxRect(margins.left + 1, margins.top + 1, size.x - margins.left - margins.right - 2,
                  size.y - margins.top - margins.bottom - 2);
  }
  wxRect area(wxPoint(0, 0), size);
  area.Deflate((m_htmlStyle & HtmlButtonFocusInset) ? kFocusInset : 0);
  if (pressed && (m_htmlStyle & HtmlButtonFrame)) {
    area.Deflate(1);
  }
  return area;
}

int HtmlButton::LayoutWidth() const {
  const wxSize size = GetClientSize();
  if (DrawsThemed()) {
    // The theme's margins are wider than the slack: a label laid out for the slack alone would
    // be centred right of the area it is drawn in and cut at its right edge. It is drawn one
    // pixel in from the area's left edge, so it gets one pixel less on either side.
    return std::max(1, LabelArea(size, false).width - 2);
  }
  // Example: an 80-pixel-wide button lays its labels out 72 pixels wide; the floor of 1 keeps the
  // width positive for a tiny or empty window.
  return std::max(1, size.x - kLayoutSlack);
}

void HtmlButton::UpdateParserFonts() {
  // Both the proportional and the fixed face become the control's face, so HTML text is measured
  // and drawn in the button's font.
  const wxString face = GetFont().GetFaceName();
  m_parser->SetFonts(face, face);
}

void HtmlButton::ApplyLabel(Slot slot, const wxString& label, bool bounded) {
  // There is no parser before Create, and a label given then is not kept.
  if (!m_parser) {
    return;
  }
  // Labels from ReapplyLabels are bounded already and parsed as they are; new ones go through
  // BoundButtonLabel first.
  const wxString text = label.empty() ? kEmptyLabel : bounded ? label : BoundButtonLabel(label);
  // m_current points into a slot; it is cleared before that slot is reset so that it never points
  // at a freed cell.
  if (m_cells[slot] && m_current == m_cells[slot].get()) {
    m_current = nullptr;
  }
  m_cells[slot].reset();

  // Parsing reports a body colour or image through the window interface; they belong to the
  // label, not to the button.
  const wxColour rememberedColour = m_htmlBackground;
  const wxBitmap rememberedImage = m_htmlImage;
  // Cleared so that an image seen after the parse can only have come from this label.
  m_htmlImage = wxNullBitmap;

  auto cell = std::make_unique<HtmlButtonCell>(text);
  UpdateParserFonts();
  auto* parsed = dynamic_cast<wxHtmlContainerCell*>(m_parser->Parse(text));
  if (parsed) {
    // Laid out at once for the current width, so that the cells have a size before the first paint
    // or DoGetBestSize.
    parsed->Layout(LayoutWidth());
    // A body colour in the label reached m_htmlBackground through SetHTMLBackgroundColour; it goes
    // to the parsed cells and the button's own colour is restored.
    if (m_htmlBackground != rememberedColour) {
      parsed->SetBackgroundColour(m_htmlBackground);
      m_htmlBackground = rememberedColour;
    }
    if (m_htmlImage.IsOk()) {
      cell->SetImage(m_htmlImage);
    }
    cell->SetCells(parsed);
  }
  m_htmlImage = rememberedImage;
  m_cells[slot] = std::move(cell);

  // Only the Normal slot becomes current at once and sets the window label, the plain text that
  // Click sends and DoGetBestSize measures.
  if (slot == Normal) {
    if (parsed) {
      m_current = m_cells[slot].get();
      wxControl::SetLabel(PlainText(parsed));
    }
  }
  Refresh();
}

void HtmlButton::ReapplyLabels() {
  // Every set slot is parsed again; m_current is cleared whenever its slot is replaced, and only
  // Normal sets it again before the next paint picks a cell.
  for (Slot slot : {Normal, Focused, Hover, Disabled, Pressed}) {
    if (m_cells[slot]) {
      // As bounded when it was set: parsed again for the new width or font, not rewritten again.
      const wxString label = m_cells[slot]->GetLabel();
      ApplyLabel(slot, label, true);
    }
  }
}

bool HtmlButton::SetFont(const wxFont& font) {
  if (!wxControl::SetFont(font)) {
    return false;
  }
  // Parsed again, so that the labels are measured and drawn with the new face.
  ReapplyLabels();
  return true;
}

bool HtmlButton::SetBackgroundColour(const wxColour& colour) {
  if (!wxControl::SetBackgroundColour(colour)) {
    return false;
  }
  m_htmlBackground = colour;
  // With this flag a themed button overpaints its label area with the colour; DrawFrame fills an
  // unthemed frame with m_htmlBackground.
  m_backgroundSet = true;
  RecreateGreyBrush();
  Refresh();
  return true;
}

// GreyOut reads the colour from this brush; it is made again when the system colours change.
void HtmlButton::RecreateGreyBrush() { m_greyBrush = wxBrush(*wxGREY_BRUSH); }

wxSize HtmlButton::DoGetBestSize() const {
  // An ordinary button's default size is the smallest size returned.
  wxSize best = wxButton::GetDefaultSize(const_cast<HtmlButton*>(this));
  const HtmlButtonCell* cell = m_cells[Normal].get();
  if (!cell || !cell->GetCells()) {
    return best;
  }
  // Room for the plain text as an ordinary button would need it, and for the label as laid out.
  const ButtonMargins margins = ThemeButtonMargins();
  const int inset = (m_htmlStyle & HtmlButtonFocusInset) ? kFocusInset : 0;
  // Example: margins of 6 left and 6 right with the focus inset give 6 + 6 + 2 + 2 × 3 = 20 pixels
  // of frame across.
  const int frameX = margins.left + margins.right + 2 + 2 * inset;
  const int frameY = margins.top + margins.bottom + 2 + 2 * inset;

  wxHtmlContainerCell* cells = cell->GetCells();
  // At this width nothing wraps, so the label's widest line and height are its natural size; it is
  // laid out again at the button's own width right after.
  cells->Layout(kMeasureWidth);
  const int labelWidth = cells->GetMaxTotalWidth();
  const int labelHeight = cells->GetHeight();
  cells->Layout(LayoutWidth());

  const wxSize text = GetTextExtent(GetLabel());
  // Example: default width 75, plain text 40, natural label 60, frame 20: max(75, 60, 60 + 8 + 20)
  // = 88.
  best.x = std::max({best.x, text.x + frameX, labelWidth + kLayoutSlack + frameX});
  best.y = std::max({best.y, text.y + frameY, labelHeight + frameY});
  if (best.x > kMaxButtonWidth) {
    // The label wraps at its blanks in the narrower button, which then needs its wrapped height.
    best.x = kMaxButtonWidth;
    cells->Layout(std::max(1, kMaxButtonWidth - frameX - kLayoutSlack));
    best.y = std::max(best.y, cells->GetHeight() + frameY);
    cells->Layout(LayoutWidth());
  }
  // The height is capped even after wrapping; Render clips what does not fit.
  best.y = std::min(best.y, kMaxButtonHeight);
  return best;
}

// Picks by priority: pressed (while Space is held or the pointer is over the button), hover,
// focus, disabled, normal; a state whose slot is empty falls through to the next.
HtmlButtonCell* HtmlButton::ChooseCell() const {
  if (m_pressed && (m_spaceDown || m_hover) && m_cells[Pressed]) return m_cells[Pressed].get();
  if (m_hover && m_cells[Hover]) return m_cells[Hover].get();
  if (HasFocus() && m_cells[Focused]) return m_cells[Focused].get();
  if (!IsEnabled() && m_cells[Disabled]) return m_cells[Disabled].get();
  return m_cells[Normal].get();
}

void HtmlButton::OnPaint(wxPaintEvent&) {
  // Drawn into an offscreen bitmap and copied in one step, which also gives Render the memory DC
  // that GreyOut needs.
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  // Returns before making a bitmap of empty size.
  if (size.x <= 0 || size.y <= 0) {
    return;
  }
  wxBitmap buffer(size);
  {
    wxMemoryDC memory(buffer);
    Render(memory, size);
  }
  dc.DrawBitmap(buffer, 0, 0);
}

void HtmlButton::Render(wxDC& dc, const wxSize& size) {
  wxWindow* parent = GetParent();
  // The parent's colour fills what the native button shape or frame leaves uncovered.
  dc.SetBackground(wxBrush(parent ? parent->GetBackgroundColour() : GetBackgroundColour()));
  dc.Clear();

  HtmlButtonCell* cell = ChooseCell();
  // Set before DrawFrame, which reads the label's body colour from it, and kept for link
  // hit-testing in OnLeftDown and OnInternalIdle.
  m_current = cell;
  if (!cell) {
    return;
  }

  const bool pressed = m_pressed && (m_spaceDown || m_hover);
  const bool focused = HasFocus();
  const bool enabled = IsEnabled();
  const wxRect bounds(wxPoint(0, 0), size);
  const int inset = (m_htmlStyle & HtmlButtonFocusInset) ? kFocusInset : 0;
  const wxRect area = LabelArea(size, pressed);

  if (DrawsThemed()) {
    int flags = 0;
    if (pressed) flags |= wxCONTROL_PRESSED;
    if (m_hover) flags |= wxCONTROL_CURRENT;
    if (focused) flags |= wxCONTROL_FOCUSED;
    if (!enabled) flags |= wxCONTROL_DISABLED;
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
    if (top && top->GetDefaultItem() == this) flags |= wxCONTROL_ISDEFAULT;
    wxRendererNative::Get().DrawPushButton(this, dc, bounds, flags);
    // The theme paints its own face; only a colour set through SetBackgroundColour is drawn over
    // the label area.
    if (m_backgroundSet) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(m_htmlBackground));
      dc.DrawRectangle(area);
    }
  } else if (m_htmlStyle & HtmlButtonFrame) {
    // The frame's corners are inclusive, hence one less than the size.
    DrawFrame(dc, 0, 0, size.x - 1, size.y - 1, pressed);
  }

  if (cell->HasImage()) {
    // Stretched over the label area widened again by the focus inset; otherwise drawn at its own
    // size at the client origin.
    if (m_htmlStyle & (HtmlButtonThemed | HtmlButtonAlignBottom)) {
      wxRect target = area;
      target.Inflate(inset);
      wxImage image = cell->GetImage().ConvertToImage();
      image.Rescale(std::max(1, target.width), std::max(1, target.height), wxIMAGE_QUALITY_HIGH);
      dc.DrawBitmap(wxBitmap(image), target.GetPosition(), true);
    } else {
      dc.DrawBitmap(cell->GetImage(), 0, 0, true);
    }
  }

  if (wxHtmlContainerCell* cells = cell->GetCells()) {
    const int labelHeight = cells->GetHeight();
    // One pixel in from the area's left edge, which LayoutWidth allows for.
    const int x = area.x + 1;
    // Top-aligned when asked or when the label with the inset fills the area, centred otherwise.
    // Example: area y 3, height 18, label 12, inset 3: 15 < 18, so y = 3 + 3 = 6; with a label of
    // 16, 19 ≥ 18, so y = 4.
    const int y = ((m_htmlStyle & HtmlButtonAlignTop) || inset + labelHeight >= area.height)
                      ? area.y + 1
                      : area.y + (area.height - labelHeight) / 2;
    // Kept so mouse positions can be turned into label coordinates.
    m_labelOrigin = wxPoint(x, y);
    wxDefaultHtmlRenderingStyle style(this);
    wxHtmlRenderingInfo info;
    info.SetStyle(&style);
    // The label is laid out a little wider than its area; what overhangs is not drawn over the
    // frame.
    dc.SetClippingRegion(area);
    // The view range runs from 0 past the label's bottom, so every line is drawn; the clipping
    // region limits them.
    cells->Draw(dc, x, y, 0, size.y + labelHeight, info);
    dc.DestroyClippingRegion();
  }

  // Greys out only a disabled button with no disabled label that did not start disabled, and only
  // when drawing into a memory DC.
  if (!enabled && !m_cells[Disabled] && !(m_htmlStyle & HtmlButtonStartsDisabled)) {
    auto* memory = dynamic_cast<wxMemoryDC*>(&dc);
    if (memory) {
      GreyOut(*memory, area);
    }
  } else if (focused && (m_htmlStyle & HtmlButtonFocusInset)) {
    wxRendererNative::Get().DrawFocusRect(this, dc, area);
  }
}

// Greys the label out the way a pattern-OR-destination blit with the grey brush does: every
// colour channel is ORed with the brush's, so dark text turns grey and light background stays.
void HtmlButton::GreyOut(wxMemoryDC& dc, const wxRect& area) {
  // Clipped to the DC's bitmap, so reading back never goes outside it.
  const wxRect clipped = area.Intersect(wxRect(wxPoint(0, 0), dc.GetSize()));
  if (clipped.IsEmpty()) {
    return;
  }
  wxBitmap part = dc.GetAsBitmap(&clipped);
  wxImage image = part.ConvertToImage();
  const wxColour grey = m_greyBrush.GetColour();
  unsigned char* data = image.GetData();
  // Three bytes per pixel, red, green, blue; alpha is left as is. Example: with a brush channel of
  // 0x80, a text channel of 0x00 becomes 0x80 and 0xFF stays 0xFF.
  const long pixels = static_cast<long>(image.GetWidth()) * image.GetHeight();
  for (long i = 0; i < pixels; ++i) {
    data[3 * i] |= grey.Red();
    data[3 * i + 1] |= grey.Green();
    data[3 * i + 2] |= grey.Blue();
  }
  dc.DrawBitmap(wxBitmap(image), clipped.GetPosition());
}

void HtmlButton::DrawFrame(wxDC& dc, int left, int top, int right, int bottom, bool pressed) {
  const HtmlButtonCell* cell = m_current;
  wxColour fill = m_htmlBackground;
  // A body colour from the label's HTML takes precedence over the button's HTML background.
  if (cell && cell->GetCells() && cell->GetCells()->GetBackgroundColour().IsOk()) {
    fill = cell->GetCells()->GetBackgroundColour();
  }
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(fill));
  dc.DrawRectangle(left, top, right - left + 1, bottom - top + 1);

  if (m_htmlStyle & HtmlButtonFlat) {
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(left, top, right - left + 1, bottom - top + 1);
    return;
  }
  wxColour outerTopLeft = wxSystemSettings::GetColour(wxSYS_COLOUR_3DHIGHLIGHT);
  wxColour innerTopLeft = wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT);
  wxColour innerBottomRight = wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW);
  wxColour outerBottomRight = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
  // Swapping light and dark makes the frame look sunken while pressed.
  if (pressed) {
    std::swap(outerTopLeft, outerBottomRight);
    std::swap(innerTopLeft, innerBottomRight);
  }
  // Each ring is two lines in the top-left colour (left and top edges) and two in the bottom-right
  // colour; r + 1 and t - 1 reach the corner pixels a line's end point leaves out.
  auto edge = [&](const wxColour& topLeft, const wxColour& bottomRight, int l, int t, int r, int b) {
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(l, b, l, t);
    dc.DrawLine(l, t, r + 1, t);
    dc.SetPen(wxPen(bottomRight));
    dc.DrawLine(l, b, r, b);
    dc.DrawLine(r, b, r, t - 1);
  };
  edge(outerTopLeft, outerBottomRight, left, top, right, bottom);
  // The inner ring sits one pixel inside the outer one.
  edge(innerTopLeft, innerBottomRight, left + 1, top + 1, right - 1, bottom - 1);
}

void HtmlButton::Click() {
  // A disabled button sends nothing, whether clicked by mouse, keyboard or the Enter hook.
  if (!IsEnabled()) {
    return;
  }
  wxCommandEvent event(wxEVT_BUTTON, GetId());
  event.SetEventObject(this);
  event.SetString(GetLabel());
  // Handled by this window first: OnButton passes it to OnClick, whose default skip lets it travel
  // on to the parent.
  HandleWindowEvent(event);
}

void HtmlButton::OnButton(wxCommandEvent& event) {
  // Button events from other sources that reach this handler are passed on unchanged.
  if (event.GetEventObject() == this) {
    OnClick(event);
  } else {
    event.Skip();
  }
}

void HtmlButton::OnClick(wxCommandEvent& event) { event.Skip(); }

void HtmlButton::SetDefault() {
  auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
  if (!top) {
    return;
  }
  top->SetDefaultItem(this);
  // Unbinding first leaves one hook per window, however often SetDefault runs there.
  top->Unbind(wxEVT_CHAR_HOOK, &ClickDefaultOnEnter);
  top->Bind(wxEVT_CHAR_HOOK, &ClickDefaultOnEnter);
  // Repainted so that a themed button shows the default look.
  Refresh();
}

void HtmlButton::OnLeftDown(wxMouseEvent& event) {
  // Nothing is pressed before the first paint has chosen a current label.
  if ((m_htmlStyle & HtmlButtonStartsDisabled) || !m_current) {
    return;
  }
  // The position is moved into label coordinates with the origin Render stored; a click taken by a
  // link does not press the button.
  if (m_current->GetCells() &&
      HandleMouseClick(m_current->GetCells(), event.GetPosition() - m_labelOrigin, event)) {
    return;  // a link took the click
  }
  m_pressed = true;
  m_hover = true;
  // Captured so that OnMotion and OnLeftUp still arrive when the pointer leaves the button.
  if (!HasCapture()) {
    CaptureMouse();
  }
  SetFocus();
  Refresh();
  event.Skip();
}

void HtmlButton::OnLeftUp(wxMouseEvent& event) {
  event.Skip();
  // While Space holds the button down, the key owns the press and a mouse release is ignored.
  if (!m_pressed || m_spaceDown) {
    return;
  }
  m_pressed = false;
  if (HasCapture()) {
    ReleaseMouse();
  }
  Refresh();
  // Clicks only when the release is inside the client area, so dragging off cancels.
  if (wxRect(GetClientSize()).Contains(event.GetPosition())) {
    Click();
  }
}

void HtmlButton::OnMotion(wxMouseEvent& event) {
  // Notes the motion so the next idle pass updates link hovering.
  HandleMouseMoved();
  // While pressed, the hover flag follows the pointer, and the pressed look comes and goes with
  // it.
  if (m_pressed && HasCapture()) {
    const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
    if (inside != m_hover) {
      m_hover = inside;
      Refresh();
    }
  }
  event.Skip();
}

void HtmlButton::PostHoverEvent(wxEventType type) {
  if (wxWindow* parent = GetParent()) {
    wxCommandEvent notice(type, GetId());
    notice.SetEventObject(this);
    // Posted to the parent's queue, so it is handled after this handler returns.
    wxPostEvent(parent, notice);
  }
}

void HtmlButton::OnEnter(wxMouseEvent& event) {
  m_hover = true;
  PostHoverEvent(EVT_HTMLBUTTON_ENTER);
  Refresh();
  event.Skip();
}

void HtmlButton::OnLeave(wxMouseEvent& event) {
  m_hover = false;
  PostHoverEvent(EVT_HTMLBUTTON_LEAVE);
  Refresh();
  event.Skip();
}

void HtmlButton::OnCaptureLost(wxMouseCaptureLostEvent& event) {
  // Losing the capture ends a mouse press without a click.
  m_hover = false;
  m_pressed = false;
  Refresh();
  event.Skip();
}

void HtmlButton::OnFocus(wxFocusEvent& event) {
  // Losing the focus cancels a Space press without clicking.
  if (event.GetEventType() == wxEVT_KILL_FOCUS && m_spaceDown) {
    m_spaceDown = false;
    m_pressed = false;
  }
  Refresh();
  event.Skip();
}

void HtmlButton::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_SPACE && !event.HasAnyModifiers()) {
    // Auto-repeated key-down events while Space is held change nothing; the key is consumed either
    // way.
    if (!m_spaceDown) {
      m_spaceDown = true;
      m_pressed = true;
      Refresh();
    }
    return;
  }
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
    // Enter clicks at once, on key-down, with no pressed look.
    Click();
    return;
  }
  event.Skip();
}

void HtmlButton::OnKeyUp(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_SPACE && m_spaceDown) {
    m_spaceDown = false;
    m_pressed = false;
    Refresh();
    // The state is cleared before Click, so the button is already up when the event is handled.
    Click();
    return;
  }
  event.Skip();
}

void HtmlButton::OnSize(wxSizeEvent& event) {
  // The layout width depends on the client size, so every label is laid out again.
  ReapplyLabels();
  event.Skip();
}

void HtmlButton::OnSysColourChanged(wxSysColourChangedEvent& event) {
  RecreateGreyBrush();
  Refresh();
  event.Skip();
}

void HtmlButton::OnInternalIdle() {
  wxControl::OnInternalIdle();
  // Link hovering is checked only after the mouse has moved, at the pointer's position in label
  // coordinates.
  if (m_current && m_current->GetCells() && DidMouseMove()) {
    const wxPoint mouse = ScreenToClient(wxGetMousePosition());
    HandleIdle(m_current->GetCells(), mouse - m_labelOrigin);
  }
}

void HtmlButton::OnHTMLLinkClicked(const wxHtmlLinkInfo& link) {
  const wxString target = link.GetHref();
  // Empty targets and ".." are not opened.
  if (!target.empty() && target != "..") {
    OpenLink(target);
  }
}

void HtmlButton::OpenLink(const wxString& target) { OpenWithDesktop(target); }

wxHtmlOpeningStatus HtmlButton::OnHTMLOpeningURL(wxHtmlURLType, const wxString&, wxString*) const {
  // Every URL the parser asks about may be opened.
  return wxHTML_OPEN;
}

wxPoint HtmlButton::HTMLCoordsToWindow(wxHtmlCell*, const wxPoint&) const { return wxPoint(0, 0); }

void HtmlButton::SetHTMLBackgroundColour(const wxColour& colour) {
  // An invalid colour leaves the background as it was.
  if (colour.IsOk()) {
    m_htmlBackground = colour;
  }
}

void HtmlButton::SetHTMLBackgroundImage(const wxBitmapBundle& image) {
  // The bundle's bitmap at its default size, or none.
  m_htmlImage = image.IsOk() ? image.GetBitmap(image.GetDefaultSize()) : wxNullBitmap;
}

wxCursor HtmlButton::GetHTMLCursor(HTMLCursor type) const {
  // Over a link the arrow; elsewhere the window's own cursor.
  return type == HTMLCursor_Link ? wxCursor(wxCURSOR_ARROW) : wxNullCursor;
}
