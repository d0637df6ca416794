// The HTML of the screens' page texts and button labels, rewritten for the toolkit
// (markuprewriter.h) with the pictures it names examined where the toolkit opens them, and one
// line in the debug log for each text that changed.
#pragma once

#include "markuprewriter.h"

#include <string>

// A page text holds at most this many characters once its references to other texts are expanded.
constexpr std::size_t kMaxPageText = 65536;

MarkupLimits PageTextLimits();
MarkupLimits ButtonLabelLimits();

// The text (UTF-8) as the toolkit is to see it. `what` names the text in the log line ("A page
// text"); a change that is the same as the one logged last for the same `source` is not logged
// again (a page shown over and over with new file names).
std::string MarkupForToolkit(const std::string& text, const MarkupLimits& limits, const char* what,
                             const void* source = nullptr);
