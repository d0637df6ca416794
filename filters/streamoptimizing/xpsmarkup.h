// What the markup rewriters recognise in fixed page and resource dictionary markup: the elements
// by namespace URI and local name (so a prefixed x:ImageBrush counts as well), and the colour
// converted bitmap markup extension that an image source may hold.
#pragma once

#include <windows.h>

#include <string_view>

#include "colormarkup.h"
#include "heapwstring.h"

enum class XpsElement { Other, ImageBrush, Glyphs, ResourceDictionary };

// The element's kind when its namespace is the XPS or the OpenXPS one.
XpsElement ClassifyXpsElement(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength);
// The same for a UTF-8 local name whose namespace is already known to be (or not to be) an XPS one.
XpsElement ClassifyXpsElement(bool xpsNamespace, std::string_view localName);

// Whether the attribute (without namespace, as XPS attributes are) has this local name.
bool IsPlainAttribute(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength,
                      const WCHAR* name);

// Whether the attribute may name a part: ImageSource of an ImageBrush, FontUri of Glyphs, Source of
// a ResourceDictionary, or a colour attribute whose value is a context colour (which names its
// colour profile). Markup rewriters look closer only at these.
bool MayNamePart(XpsElement element, const WCHAR* attributeNamespace, int attributeNamespaceLength, const WCHAR* localName,
                 int localLength, const WCHAR* value, int valueLength);

// Whether the attribute (UTF-8 local name, without namespace) names a part by its element's kind
// alone: the first half of MayNamePart, which needs no value.
bool NamesPartByElement(XpsElement element, std::string_view localName);

// Splits a font reference at its first "#": the part name before it and the fragment from it on
// (empty when there is none).
void SplitFontReference(const WCHAR* value, CHeapWString& partName, CHeapWString& fragment);
