/*
 * Builds the probe's text by walking every shown top-level window depth first, one tab-separated
 * line per window. A ControlProbe keeps that text in a file, refreshed from the application's idle
 * events. The last text written is remembered, so an unchanged description costs a walk but no
 * write. A failed write or rename leaves that memory as it was, so the next idle tries again.
 */
#include "controlprobe.h"

#include <wx/app.h>
#include <wx/ffile.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <cstdio>

namespace {

wxString Escape(const wxString& text) {
  wxString out;
  // Carriage returns are dropped, so a CRLF pair comes out as a single "\n".
  for (wxUniChar c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') continue;
    else out += c;
  }
  return out;
}

wxString LabelOf(wxWindow* window) {
  if (auto* text = dynamic_cast<wxTextCtrl*>(window)) return text->GetValue();
  if (auto* html = dynamic_cast<wxHtmlWindow*>(window)) return html->ToText();
  if (auto* gauge = dynamic_cast<wxGauge*>(window)) {
    return wxString::Format("%d/%d", gauge->GetValue(), gauge->GetRange());
  }
  return window->GetLabel();
}

void Describe(wxWindow* window, int depth, wxWindow* focus, wxString& out) {
  const wxRect rect = window->GetScreenRect();
  out += wxString::Format("%d\t%s\t%d\t%s\t%d\t%d\t%d\t%d\t%d\t%d\n", depth,
                          window->GetClassInfo()->GetClassName(), window->GetId(),
                          Escape(LabelOf(window)), rect.x, rect.y, rect.width, rect.height,
                          window->IsEnabled() ? 1 : 0, window == focus ? 1 : 0);
  for (wxWindow* child : window->GetChildren()) {
    // Hidden children are skipped together with everything below them. Top-level children are
    // skipped too, since the outer loop over wxTopLevelWindows describes them on their own.
    if (child->IsShown() && !child->IsTopLevel()) {
      Describe(child, depth + 1, focus, out);
    }
  }
}

}  // namespace

wxString DescribeShownWindows() {
  wxString out;
  wxWindow* focus = wxWindow::FindFocus();
  for (wxWindow* top : wxTopLevelWindows) {
    if (top->IsShown()) {
      Describe(top, 0, focus, out);
    }
  }
  return out;
}

std::unique_ptr<ControlProbe> ControlProbe::FromEnvironment() {
  wxString path;
  if (!wxGetEnv("QUENLO_PROBE", &path) || path.empty()) {
    return nullptr;
  }
  return std::make_unique<ControlProbe>(path);
}

ControlProbe::ControlProbe(const wxString& path) : m_path(path) {
  // Without an application object nothing is bound, and the file is written only when Update is
  // called directly.
  if (wxTheApp) {
    wxTheApp->Bind(wxEVT_IDLE, &ControlProbe::OnIdle, this);
  }
}

ControlProbe::~ControlProbe() {
  if (wxTheApp) {
    wxTheApp->Unbind(wxEVT_IDLE, &ControlProbe::OnIdle, this);
  }
}

void ControlProbe::OnIdle(wxIdleEvent& event) {
  // Skipped so that other idle handlers still receive the event.
  event.Skip();
  Update();
}

void ControlProbe::Update() {
  const wxString description = DescribeShownWindows();
  // m_hasWritten makes the first call write, even when the description is empty.
  if (m_hasWritten && description == m_written) {
    return;
  }
  // Readers never see a half-written file: write beside it, then rename over it.
  const wxString temporary = m_path + ".tmp";
  {
    wxFFile file(temporary, "w");
    if (!file.IsOpened() || !file.Write(description, wxConvUTF8)) {
      return;
    }
  }
  if (std::rename(temporary.fn_str(), m_path.fn_str()) == 0) {
    m_written = description;
    m_hasWritten = true;
  }
}
