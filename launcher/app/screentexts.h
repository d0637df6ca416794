// Texts the screens build from language texts and file names. Language texts are never used as
// formats: a file name goes in literally, HTML-escaped, so neither % nor markup in a name or a
// translation can change the page.
#pragma once

#include "stdstr.h"

// <, >, & and " as HTML entities.
CStdStr HtmlEscape(const CStdStr& text);

// The progress page body: the first "%s" of `navFoot` replaced by the escaped name; a text
// without "%s" stays as it is.
CStdStr ProgressPageText(const CStdStr& navFoot, const CStdStr& fileName);

// The overwrite question: the question, a line break and a blank, then the escaped name.
CStdStr OverwriteQuestionText(const CStdStr& overwriteFile, const CStdStr& fileName);
