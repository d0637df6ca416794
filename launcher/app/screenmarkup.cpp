/*
 * Supplies the page and button limits and passes text through the markup rewriter, returning the
 * text unchanged when nothing was rewritten.
 */
#include "screenmarkup.h"

#include "debuglog.h"
#include "toolkitbounds.h"
#include "toolkitpictures.h"

MarkupLimits PageTextLimits() {
  MarkupLimits limits;
  limits.maxCharacters = kMaxPageText;
  return limits;
}

MarkupLimits ButtonLabelLimits() {
  MarkupLimits limits;
  limits.maxCharacters = kMaxButtonLabel;
  return limits;
}

std::string MarkupForToolkit(const std::string& text, const MarkupLimits& limits, const char* what,
                             const void* source) {
  ToolkitPictures pictures;
  MarkupRewrite rewrite = RewriteMarkup(text, limits, &pictures);
  if (!rewrite.changed) return text;
  // One remembered source and line serve all callers. A repeat is skipped only when it matches the
  // most recently logged pair, and a null source is always logged.
  static const void* lastSource = nullptr;
  static std::string lastLine;
  std::string line = std::string("Quenlo::") + what + " was rewritten for display: " + DescribeRewrite(rewrite) + ".";
  if (source == nullptr || source != lastSource || line != lastLine) {
    GetDebugLog().Line() << line << std::endl;
    lastSource = source;
    lastLine = std::move(line);
  }
  return std::move(rewrite.text);
}
