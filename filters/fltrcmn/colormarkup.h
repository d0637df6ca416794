// The two forms in which fixed page and resource dictionary markup names colour parts: the colour
// converted bitmap markup extension of an image source, and a context colour, which names its
// colour profile. Every filter that rewrites such a reference reads it here.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "heapwstring.h"

// "{ColorConvertedBitmap image profile}" split as it is written back: the opening token (the brace
// joined to the keyword), the image token and the profile token without its closing brace. Later
// tokens are dropped.
struct ColorConvertedBitmap {
    CHeapWString head;
    CHeapWString image;
    CHeapWString profile;

    // head, " ", image, " ", profile, "}".
    CHeapWString Compose() const;
    // Whether the extension is the colour converted bitmap (not another markup extension).
    bool IsColorConvertedBitmap() const;
};

// False when value, after its leading white space, does not begin with "{". An extension that
// holds only its opening token is thrown as CXDException E_INVALIDARG.
bool ParseColorConvertedBitmap(const WCHAR* value, ColorConvertedBitmap& parsed);

// Whether an attribute of this local name holds a colour or a brush in its short form, and so may
// hold a context colour: Fill, Stroke, Color, Background, OpacityMask.
bool IsColorAttribute(std::u16string_view localName);
// The same for a UTF-8 local name.
bool IsColorAttribute(std::string_view localName);

// Where the profile of a context colour ("ContextColor profile channel,channel,...", leading
// white space allowed) stands in value: false when value is no context colour or names no profile.
bool FindContextColorProfile(std::u16string_view value, size_t& start, size_t& length);
// A quick look at a UTF-8 value before it is made UTF-16: false only for a value in which
// FindContextColorProfile cannot find a profile, as it lacks the keyword.
bool MayHoldContextColor(std::string_view value);

// value with the profile found at start (length units) replaced by profile; the keyword, the
// white space and the channel values stay as they were written.
std::u16string ReplaceContextColorProfile(std::u16string_view value, size_t start, size_t length, std::u16string_view profile);
