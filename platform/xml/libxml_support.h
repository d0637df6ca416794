// What the readers of untrusted XML share about libxml2: one-time initialisation, the hardened
// parser settings, keeping libxml2's messages off the standard error, text conversions between
// libxml2's UTF-8 and our UTF-16, and file paths. Used by the XML services, and by the readers of
// tickets and package structure that call libxml2 themselves.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace platform::xml {

// Initialises libxml2 once per process; safe from any thread.
void EnsureLibxml();

// While alive, libxml2 writes nothing to the standard error from the calling thread: its plain
// messages are dropped, and the errors it raises outside a parser context (a failed encoding
// conversion, an I/O error) go to `sink` with `data`, or are dropped too. libxml2 keeps these
// handlers per thread, so parses on other threads are not touched; the thread's previous handlers
// are back when the scope ends. A sink must not stop the parser: libxml2 may be inside the
// input buffer that stopping frees.
class LibxmlMessageScope {
public:
    explicit LibxmlMessageScope(xmlStructuredErrorFunc sink = nullptr, void* data = nullptr);
    ~LibxmlMessageScope();
    LibxmlMessageScope(const LibxmlMessageScope&) = delete;
    LibxmlMessageScope& operator=(const LibxmlMessageScope&) = delete;

private:
    xmlGenericErrorFunc _generic;
    void* _genericContext;
    xmlStructuredErrorFunc _structured;
    void* _structuredContext;
};

// Makes a parser context stop at the first markup that is not well-formed: libxml2 reads on after
// it, with nothing delivered, which only costs time. Namespace errors, which it reports as less
// than fatal, leave it going, so that what is not well-formed is still found. For a reader that
// refuses a document type (libxml2 parses entities in contexts of their own, and halting one of
// those leaves it looping); the context's user data must be the context itself, as
// xmlNewParserCtxt and a push context without user data make it.
void StopAtFirstError(xmlParserCtxtPtr context);

// Makes a parser context end its parse where a document type starts, before anything in it
// (entity declarations above all) is read, for the formats that have none; DocumentTypeStarted
// then tells that it did. The context's user data must be the context itself, as
// xmlNewParserCtxt and a push context without user data make it.
void StopAtDocumentType(xmlParserCtxtPtr context);
bool DocumentTypeStarted(const xmlParserCtxt* context);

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

// A libxml2 message as it reads for a person: one line (line ends within it become blanks), no
// trailing line feed; null reads as empty.
std::string MessageLine(const char* message);
// The same in UTF-16.
std::u16string MessageText(const char* message);

}  // namespace platform::xml
