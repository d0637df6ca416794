/*
 * Bounds a button label through the markup rewriter, handing back the same wxString when nothing
 * changed.
 */
#include "toolkitbounds.h"

#include "screenmarkup.h"

#include <string>

wxString BoundButtonLabel(const wxString& label) {
  const std::string text = label.utf8_string();
  const std::string shown = MarkupForToolkit(text, ButtonLabelLimits(), "A button label");
  return shown == text ? label : wxString::FromUTF8(shown);
}
