/*
 * Supplies the attribute-rewriting hooks of MarkupCopyHandler. RewriteAttribute picks the
 * ImageBrush ImageSource, Glyphs FontUri and ResourceDictionary Source attributes, plus colour
 * attributes without a namespace, and answers their replacement text. Each name is trimmed and
 * resolved against the page URI, and then the discard manager is asked for an alias or a
 * replacement. When there is none, the resolved name is written. The page URI is read once in the
 * constructor and shared by every lookup.
 */
#include "streamoptimizingsaxhandler.h"

#include <atlbase.h>

#include "checkhresult.h"
#include "comfields.h"
#include "discardmanagerframe.h"
#include "partreference.h"

// Hands the base the three method names it uses in its log texts.
StreamOptimizingSaxHandler::StreamOptimizingSaxHandler(IFixedPage* page, IPrintWriteStream* output, DiscardManager* manager)
    : MarkupCopyHandler(page, output, manager, u"StreamOptimizingSaxHandler::startDocument", u"StreamOptimizingSaxHandler::startElement",
                        u"StreamOptimizingSaxHandler::endElement")
{
    constexpr const WCHAR* kName = u"StreamOptimizingSaxHandler::StreamOptimizingSaxHandler";
    ModuleLogger->LogTrace(kName, u"********** Attempting to pull new FixedPageURI member ********** ");
    CComBSTR uri;
    CheckHRESULT hr;
    hr = page->GetUri(&uri);
    // A page that reports no URI gets an empty page name, which ConvertRelativeToFullyQualifiedURI
    // treats as having zero depth.
    _pageUri = CHeapWString(uri.m_str != nullptr ? uri.m_str : u"");
    ModuleLogger->LogTrace(kName, u"********** Grabbed FixedPageURI: %s ********** ", _pageUri.GetString());
}

StreamOptimizingSaxHandler::~StreamOptimizingSaxHandler() = default;

// For reference "/Documents/1/Pages/1.fpage", the name "./img.png" drops the last segment of the
// reference and gives "/Documents/1/Pages/img.png". The name "../../Resources/f.ttf" has two
// groups, so the third "/" from the end is found at index 10, and the result is "/Documents" +
// "/Resources/f.ttf". Errors are logged and returned, not thrown.
HRESULT StreamOptimizingSaxHandler::ConvertRelativeToFullyQualifiedURI(BSTR* uri, const CHeapWString& reference)
{
    constexpr const WCHAR* kName = u"StreamOptimizingSaxHandler::ConvertRelativeToFullyQualifiedURI";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (uri == nullptr) throw HRESULT(E_POINTER);
        const std::u16string_view name(*uri != nullptr ? *uri : u"");
        const std::u16string_view base(reference.GetString());
        ModuleLogger->LogTrace(kName, u"Original URI was: %s", *uri);
        ModuleLogger->LogTrace(kName, u"Reference URI was: %s", reference.GetString());
        std::u16string result(name);
        if (name.starts_with(u"./")) {
            const size_t slash = base.rfind(u'/');
            if (slash == std::u16string_view::npos) {
                ModuleLogger->LogTrace(kName, u"Reference URI has zero depth. Not converting URI.");
            } else {
                result = std::u16string(base.substr(0, slash)) + std::u16string(name.substr(1));
            }
        } else if (name.starts_with(u"../")) {
            // Counts the leading "../" groups, three characters each; two groups give groups = 2.
            size_t groups = 0;
            while (name.substr(groups * 3).starts_with(u"../")) ++groups;
            // The (groups + 1)-th "/" from the end of the reference.
            size_t slash = std::u16string_view::npos;
            size_t searchEnd = base.size();
            for (size_t found = 0; found <= groups; ++found) {
                // A searchEnd of 0 means the last slash found was at the very start, so no further
                // slash can exist.
                slash = searchEnd == 0 ? std::u16string_view::npos : base.rfind(u'/', searchEnd - 1);
                if (slash == std::u16string_view::npos) break;
                searchEnd = slash;
            }
            if (slash == std::u16string_view::npos) {
                ModuleLogger->LogTrace(kName, u"Reference URI has insufficient depth for this relative path. Not converting URI.");
            } else {
                // groups * 3 - 1 keeps the "/" that ends the last "../", so the join needs no
                // separator.
                result = std::u16string(base.substr(0, slash)) + std::u16string(name.substr(groups * 3 - 1));
            }
        }
        // The new BSTR is made before the old one is freed, so a failed allocation leaves *uri
        // untouched.
        BSTR converted = SysAllocStringLen(result.data(), static_cast<UINT>(result.size()));
        if (converted == nullptr) throw HRESULT(E_OUTOFMEMORY);
        SysFreeString(*uri);
        *uri = converted;
        ModuleLogger->LogTrace(kName, u"Converted URI was: %s", *uri);
    } catch (HRESULT caught) {
        hr = LogCaughtHResult(kName, caught, __LINE__, WIDE_FILE);
    } catch (...) {
        hr = LogCaughtUnexpected(kName, __LINE__, WIDE_FILE);
    }
    ModuleLogger->LogExit(kName, u"");
    return hr;
}

// TrimLeft drops only leading white space; trailing white space stays part of the name.
CHeapWString StreamOptimizingSaxHandler::Resolved(const WCHAR* name)
{
    CHeapWString trimmed(name);
    trimmed.TrimLeft();
    CComBSTR uri(trimmed.GetString());
    if (!uri) throw HRESULT(E_OUTOFMEMORY);
    CheckHRESULT hr;
    hr = ConvertRelativeToFullyQualifiedURI(&uri, _pageUri);
    return CHeapWString(uri.m_str);
}

bool StreamOptimizingSaxHandler::AskAlias(AliasQuestion question, const CHeapWString& resolved, CHeapWString& alias)
{
    // found starts FALSE, so the answer is "no alias" unless a manager call sets it.
    BOOL found = FALSE;
    CheckHRESULT hr;
    switch (question) {
    case AliasQuestion::Image:
        hr = _manager->SAXGetImageSourceAlias(&found, _page, resolved, &alias);
        break;
    case AliasQuestion::Profile:
        hr = _manager->SAXGetICCProfileAlias(&found, _page, resolved, &alias);
        break;
    case AliasQuestion::Font:
        hr = _manager->SAXGetFontUriAlias(&found, _page, resolved, &alias);
        break;
    }
    return found == TRUE;
}

CHeapWString StreamOptimizingSaxHandler::RewriteImageSource(const CHeapWString& value)
{
    ColorConvertedBitmap extension;
    if (ParseColorConvertedBitmap(value.GetString(), extension)) {
        // The names inside the extension are written resolved only when they are replaced.
        CHeapWString alias;
        if (AskAlias(AliasQuestion::Image, Resolved(extension.image.GetString()), alias)) extension.image = alias;
        CHeapWString profileAlias;
        if (AskAlias(AliasQuestion::Profile, Resolved(extension.profile.GetString()), profileAlias)) extension.profile = profileAlias;
        return extension.Compose();
    }
    const CHeapWString resolved = Resolved(value.GetString());
    CHeapWString alias;
    // A plain image source is written resolved even when it has no alias.
    return AskAlias(AliasQuestion::Image, resolved, alias) ? alias : resolved;
}

CHeapWString StreamOptimizingSaxHandler::RewriteFontUri(const CHeapWString& value)
{
    // Only the part name is resolved and aliased; the fragment is appended after it unchanged.
    CHeapWString partName;
    CHeapWString fragment;
    SplitFontReference(value.GetString(), partName, fragment);
    const CHeapWString resolved = Resolved(partName.GetString());
    CHeapWString alias;
    CHeapWString written = AskAlias(AliasQuestion::Font, resolved, alias) ? alias : resolved;
    written.Append(fragment.GetString());
    return written;
}

CHeapWString StreamOptimizingSaxHandler::RewriteDictionarySource(const CHeapWString& value)
{
    // A dictionary is named the way the package names parts: relative to the page in any form.
    CHeapWString trimmed(value.GetString());
    trimmed.TrimLeft();
    CHeapWString resolved;
    // When ResolvePartReference cannot resolve the name, the trimmed text itself is used for the
    // lookup and is written back.
    if (!ResolvePartReference(_pageUri.GetString(), trimmed.GetString(), resolved)) resolved = trimmed;
    BOOL found = FALSE;
    CHeapWString replacement;
    CheckHRESULT hr;
    hr = _manager->SAXGetResourceDictionaryReplacement(&found, _page, resolved, &replacement);
    return found == TRUE ? replacement : resolved;
}

bool StreamOptimizingSaxHandler::RewriteContextColor(CHeapWString& value)
{
    const std::u16string_view text(value.GetString(), static_cast<size_t>(value.GetLength()));
    size_t start = 0;
    size_t length = 0;
    if (!FindContextColorProfile(text, start, length)) return false;
    // A colour value names no part the page must have; one the manager does not track stays as
    // it is rather than failing the page.
    const CHeapWString resolved = Resolved(std::u16string(text.substr(start, length)).c_str());
    ResourceDiscardInfo* record = nullptr;
    // Only a profile the manager holds a discard record for is aliased.
    if (FAILED(_manager->AttemptToLocateResourceDiscardInfoItem(resolved, &record, _page))) return false;
    CHeapWString alias;
    if (!AskAlias(AliasQuestion::Profile, resolved, alias)) return false;
    // Keep the keyword and the channel values exactly as they were written.
    value = ReplaceContextColorProfile(text, start, length, alias.GetString()).c_str();
    return true;
}

bool StreamOptimizingSaxHandler::RewritesByValue(XpsElement element) const
{
    // Image sources and font references are the only elements this answers true for.
    return element == XpsElement::ImageBrush || element == XpsElement::Glyphs;
}

bool StreamOptimizingSaxHandler::RewriteAttribute(XpsElement element, const WCHAR* attributeNamespace,
                                                  int attributeNamespaceLength, const WCHAR* localName, int localNameLength,
                                                  const CHeapWString& value, CHeapWString& rewritten)
{
    auto is = [&](const WCHAR* name) {
        return IsPlainAttribute(attributeNamespace, attributeNamespaceLength, localName, localNameLength, name);
    };
    if (element == XpsElement::ImageBrush && is(u"ImageSource")) {
        rewritten = RewriteImageSource(value);
        return true;
    }
    if (element == XpsElement::Glyphs && is(u"FontUri")) {
        rewritten = RewriteFontUri(value);
        return true;
    }
    if (element == XpsElement::ResourceDictionary && is(u"Source")) {
        rewritten = RewriteDictionarySource(value);
        return true;
    }
    // Any other attribute without a namespace is treated as a colour when IsColorAttribute accepts
    // its local name. It is rewritten only when its value is a context colour whose profile has an
    // alias.
    if (attributeNamespaceLength <= 0 && localName != nullptr &&
        IsColorAttribute(std::u16string_view(localName, static_cast<size_t>(localNameLength)))) {
        rewritten = value;
        return RewriteContextColor(rewritten);
    }
    return false;
}
