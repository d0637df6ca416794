// Writing an attribute that a SAX pass reported back as markup.
#pragma once

#include <string>

#include "heapwstring.h"

// Appends ` name="value"` to markup, the value escaped for a double-quoted attribute (markup
// characters and the white space that attribute normalisation would change become references),
// so that whatever the reader unescaped is written back as the same value. Throws CXDException.
// A start tag is built in a std::u16string, which knows its length: appending to a heap string
// measures its whole text each time, which an element with many attributes makes quadratic.
void AppendMarkupAttribute(std::u16string& markup, const WCHAR* name, int nameLength, const WCHAR* value, int valueLength);
