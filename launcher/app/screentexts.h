// Texts the screens build from language texts and file names. Language texts are never used as
// formats: a file name goes in literally, HTML-escaped, so neither % nor markup in a name or a
// translation can change the page.
#pragma once

#include "stdstr.h"

// <, >, & and " as HTML entities.
CStdStr HtmlEscape(const CStdStr& text);

// A file name (system ANSI code page) in a page of the language's code page: escaped, and every
// character beyond ASCII as a character reference, so it reads the same whatever the language.
CStdStr FileNameToHtml(const CStdStr& fileName);

// The progress page body: the first "%s" of `navFoot` replaced by the name as FileNameToHtml writes it; a text
// without "%s" stays as it is.
CStdStr ProgressPageText(const CStdStr& navFoot, const CStdStr& fileName);

// The overwrite question: the question, a line break and a blank, then the name as FileNameToHtml
// writes it.
CStdStr OverwriteQuestionText(const CStdStr& overwriteFile, const CStdStr& fileName);
