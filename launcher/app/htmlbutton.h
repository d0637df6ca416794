// The launcher's push button: a control that paints its own frame and shows an HTML label,
// one label per visual state.
#pragma once

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/control.h>
#include <wx/dcmemory.h>
#include <wx/filesys.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/html/winpars.h>

#include <memory>

// Posted to the button's parent, with the button's identifier, when the mouse enters and when it
// leaves the button.
inline const wxEventTypeTag<wxCommandEvent> EVT_HTMLBUTTON_ENTER(7900);
inline const wxEventTypeTag<wxCommandEvent> EVT_HTMLBUTTON_LEAVE(7902);

// Style bits of the button (the launcher's screens use 0x1404).
enum HtmlButtonStyle : long {
  HtmlButtonFrame = 0x4,          // draw a frame; shift the label one pixel while pressed
  HtmlButtonStartsDisabled = 0x10,  // start disabled and ignore left clicks on the label
  HtmlButtonAlignLeft = 0x40,
  HtmlButtonAlignTop = 0x80,      // also keeps the label at the top
  HtmlButtonAlignRight = 0x100,
  HtmlButtonAlignBottom = 0x200,  // also stretches a background image
  HtmlButtonFocusInset = 0x400,   // inset the label by 3 pixels and draw a focus rectangle
  HtmlButtonFlat = 0x800,         // a one-pixel black frame instead of the 3D one
  HtmlButtonThemed = 0x1000,      // draw with the desktop theme; stretch a background image
  HtmlButtonClipSiblings = 0x20000000,
};

// One label of the button: its HTML source, an optional background image and the parsed cells.
class HtmlButtonCell {
 public:
  explicit HtmlButtonCell(const wxString& label) : m_label(label) {}

  const wxString& GetLabel() const { return m_label; }
  void SetImage(const wxBitmap& image) { m_image = image; }
  const wxBitmap& GetImage() const { return m_image; }
  bool HasImage() const { return m_image.IsOk(); }

  wxHtmlContainerCell* GetCells() const { return m_cells.get(); }
  void SetCells(wxHtmlContainerCell* cells) { m_cells.reset(cells); }

 private:
  wxString m_label;
  wxBitmap m_image;
  std::unique_ptr<wxHtmlContainerCell> m_cells;
};

class HtmlButton : public wxControl, public wxHtmlWindowInterface, public wxHtmlWindowMouseHelper {
 public:
  HtmlButton();
  HtmlButton(wxWindow* parent, wxWindowID id, const wxString& label,
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             long style = 0, const wxValidator& validator = wxDefaultValidator,
             const wxString& name = "button");
  ~HtmlButton() override;

  bool Create(wxWindow* parent, wxWindowID id, const wxString& label,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = 0, const wxValidator& validator = wxDefaultValidator,
              const wxString& name = "button");

  // The normal label; the window's label becomes the label's plain text.
  void SetLabel(const wxString& label) override;
  void SetPressedLabel(const wxString& label);
  void SetHoverLabel(const wxString& label);
  void SetDisabledLabel(const wxString& label);
  void SetFocusLabel(const wxString& label);

  // The label cells in their slots (null when a slot's label was never set).
  const HtmlButtonCell* GetNormalCell() const;
  const HtmlButtonCell* GetCurrentCell() const { return m_current; }
  long GetHtmlStyle() const { return m_htmlStyle; }
  bool IsHovered() const { return m_hover; }
  bool IsPressed() const { return m_pressed; }
  // Where the current label was last drawn, in client pixels.
  wxPoint GetLabelOrigin() const { return m_labelOrigin; }

  // Makes the button its window's default item: Enter anywhere in the window clicks it unless
  // the focus is on another button or on a multi-line text.
  void SetDefault();

  // Clicks the button as the mouse or the keyboard does: a button event with its identifier.
  void Click();

  bool SetFont(const wxFont& font) override;
  bool SetBackgroundColour(const wxColour& colour) override;
  void OnInternalIdle() override;
  bool AcceptsFocus() const override { return IsEnabled(); }
  bool AcceptsFocusFromKeyboard() const override { return IsEnabled(); }
  bool HasTransparentBackground() override { return false; }

  // The HTML window interface the parser and the mouse tracker talk to.
  void SetHTMLWindowTitle(const wxString& title) override {}
  void OnHTMLLinkClicked(const wxHtmlLinkInfo& link) override;
  wxHtmlOpeningStatus OnHTMLOpeningURL(wxHtmlURLType type, const wxString& url,
                                       wxString* redirect) const override;
  wxPoint HTMLCoordsToWindow(wxHtmlCell* cell, const wxPoint& pos) const override;
  wxWindow* GetHTMLWindow() override { return this; }
  wxColour GetHTMLBackgroundColour() const override { return m_htmlBackground; }
  void SetHTMLBackgroundColour(const wxColour& colour) override;
  void SetHTMLBackgroundImage(const wxBitmapBundle& image) override;
  void SetHTMLStatusText(const wxString& text) override {}
  wxCursor GetHTMLCursor(HTMLCursor type) const override;

 protected:
  // Paints the classic frame over the given rectangle (inclusive corners).
  virtual void DrawFrame(wxDC& dc, int left, int top, int right, int bottom, bool pressed);
  // Called for the button's own click; by default the event travels on to the parent.
  virtual void OnClick(wxCommandEvent& event);
  // Opens a label link with the desktop's handler.
  virtual void OpenLink(const wxString& target);

  wxSize DoGetBestSize() const override;

 private:
  enum Slot { Normal, Hover, Pressed, Disabled, Focused, SlotCount };

  void Init();
  // `bounded`: the label went through BoundButtonLabel already.
  void ApplyLabel(Slot slot, const wxString& label, bool bounded = false);
  void ReapplyLabels();
  void UpdateParserFonts();
  void RecreateGreyBrush();
  HtmlButtonCell* ChooseCell() const;
  void Render(wxDC& dc, const wxSize& size);
  void GreyOut(wxMemoryDC& dc, const wxRect& area);
  // Whether the desktop theme draws the button (the frame and themed styles together).
  bool DrawsThemed() const;
  // Where the label goes in a button of that size: inside the theme's margins, or inside the
  // focus inset (one pixel more while pressed).
  wxRect LabelArea(const wxSize& size, bool pressed) const;
  // The width the labels are laid out for.
  int LayoutWidth() const;

  void OnPaint(wxPaintEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnFocus(wxFocusEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnSysColourChanged(wxSysColourChangedEvent& event);
  void PostHoverEvent(wxEventType type);

  long m_htmlStyle = 0;
  wxBrush m_greyBrush;
  std::unique_ptr<wxBitmap> m_parserBitmap;
  std::unique_ptr<wxMemoryDC> m_parserDC;
  std::unique_ptr<wxFileSystem> m_fileSystem;
  std::unique_ptr<wxHtmlWinParser> m_parser;
  std::unique_ptr<HtmlButtonCell> m_cells[SlotCount];
  HtmlButtonCell* m_current = nullptr;
  wxBitmap m_htmlImage;
  wxColour m_htmlBackground;
  bool m_backgroundSet = false;
  bool m_hover = false;
  bool m_pressed = false;
  bool m_spaceDown = false;
  wxPoint m_labelOrigin;

  wxDECLARE_DYNAMIC_CLASS(HtmlButton);
  wxDECLARE_EVENT_TABLE();
};
