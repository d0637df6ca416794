// What the SAX reader and the DOM share about libxml2: one-time initialisation, the hardened
// parser settings for untrusted input, text conversions between libxml2's UTF-8 and our UTF-16,
// and file paths. Internal to the XML services.
#pragma once

#include <libxml/parser.h>

#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace platform::xml {

// Initialises libxml2 once per process; safe from any thread.
void EnsureLibxml();

// Parser options for untrusted input: no network, no DTD loading, no entity substitution by
// libxml2 (which would load external entities), libxml2's own size and depth limits kept, and
// no messages on stderr (errors come through the structured error callback).
int SafeParserOptions(bool ignoreDeclaredEncoding);

// Entity expansion beyond libxml2's own checks, which do not bound content that references one
// large entity many times: what entities add to a document may exceed a fixed allowance only up
// to a multiple of the document's own size.
bool ExpansionWithinBounds(size_t expandedBytes, size_t inputBytes);

// Makes a SAX handler table refuse every external resource: external DTD subsets and external
// entities resolve to nothing.
void RefuseExternalResources(xmlSAXHandler& handler);

// UTF-8 from libxml2 (always well-formed) appended as UTF-16.
void AppendUtf16(std::u16string& out, const xmlChar* text, size_t length);
inline void AppendUtf16(std::u16string& out, const xmlChar* text)
{
    if (text) AppendUtf16(out, text, std::char_traits<char>::length(reinterpret_cast<const char*>(text)));
}
std::u16string ToUtf16(const xmlChar* text);
// UTF-16 as UTF-8 for libxml2 (null reads as empty).
std::string ToXmlUtf8(const WCHAR* text);
std::string ToXmlUtf8(std::u16string_view text);
inline const xmlChar* XmlChars(const std::string& text)
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// A new BSTR of the text (E_OUTOFMEMORY when it cannot be made); out must not be null.
HRESULT ToBstr(std::u16string_view text, BSTR* out);
HRESULT ToBstr(const xmlChar* text, BSTR* out);

// A local file path from a path or "file://" URL as the callers give it ("\" separators
// accepted). Other URL schemes are E_INVALIDARG, as is an empty path.
HRESULT LocalFilePath(const WCHAR* pathOrUrl, std::string& path);
// The HRESULT for a failed file call, from errno.
HRESULT HresultFromErrno(int error);

// A libxml2 message as it reads for a person: one line, no trailing line feed.
std::u16string MessageText(const char* message);

}  // namespace platform::xml
