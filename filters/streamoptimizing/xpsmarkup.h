// What the markup rewriters recognise in fixed page and resource dictionary markup: the elements
// by namespace URI and local name (so a prefixed x:ImageBrush counts as well), and the colour
// converted bitmap markup extension that an image source may hold.
#pragma once

#include <windows.h>

#include "heapwstring.h"

enum class XpsElement { Other, ImageBrush, Glyphs, ResourceDictionary };

// The element's kind when its namespace is the XPS or the OpenXPS one.
XpsElement ClassifyXpsElement(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength);

// Whether the attribute (without namespace, as XPS attributes are) has this local name.
bool IsPlainAttribute(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength,
                      const WCHAR* name);

// Whether the attribute may name a part: ImageSource of an ImageBrush, FontUri of Glyphs, Source of
// a ResourceDictionary, or a Fill, Stroke or Color value that is a context colour (which names its
// colour profile). Markup rewriters look closer only at these.
bool MayNamePart(XpsElement element, const WCHAR* attributeNamespace, int attributeNamespaceLength, const WCHAR* localName,
                 int localLength, const WCHAR* value, int valueLength);

// "{ColorConvertedBitmap image profile}" split as the page rewriter writes it back: the opening
// token (the brace joined to the keyword), the image token and the profile token without its
// closing brace. Later tokens are dropped.
struct ColorConvertedBitmap {
    CHeapWString head;
    CHeapWString image;
    CHeapWString profile;

    // head, " ", image, " ", profile, "}".
    CHeapWString Compose() const;
};

// False when value, after its leading white space, does not begin with "{". An extension that
// holds only its opening token is thrown as CXDException E_INVALIDARG.
bool ParseColorConvertedBitmap(const WCHAR* value, ColorConvertedBitmap& parsed);

// Splits a font reference at its first "#": the part name before it and the fragment from it on
// (empty when there is none).
void SplitFontReference(const WCHAR* value, CHeapWString& partName, CHeapWString& fragment);
