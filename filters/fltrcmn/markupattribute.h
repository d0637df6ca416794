// Writing an attribute that a SAX pass reported back as markup.
#pragma once

#include "heapwstring.h"

// Appends ` name="value"` to markup, the value escaped for a double-quoted attribute (markup
// characters and the white space that attribute normalisation would change become references),
// so that whatever the reader unescaped is written back as the same value. Throws CXDException.
void AppendMarkupAttribute(CHeapWString& markup, const WCHAR* name, int nameLength, const WCHAR* value, int valueLength);
