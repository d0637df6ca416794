/*
 * Copies a remote resource dictionary while reporting each image, font and colour profile
 * reference it holds to the discard manager. RewriteAttribute recognises the attribute, and
 * RewriteReference resolves the name against the dictionary's part name, asks the manager, and
 * answers the alias when there is one. _replaced collects, across the whole copy, whether any
 * alias was written.
 */
#include "resourcedictionarysaxhandler.h"

#include "checkhresult.h"
#include "comfields.h"
#include "partreference.h"

ResourceDictionarySaxHandler::ResourceDictionarySaxHandler(IFixedPage* page, IPrintWriteStream* output,
                                                           DiscardManager* manager, IXpsDocumentConsumer* consumer,
                                                           const WCHAR* dictionaryUri)
    : MarkupCopyHandler(page, output, manager, u"ResourceDictionarySaxHandler::startDocument", u"ResourceDictionarySaxHandler::startElement",
                        u"ResourceDictionarySaxHandler::endElement"),
      _dictionaryUri(dictionaryUri != nullptr ? dictionaryUri : u"")
{
    if (consumer == nullptr) throw HRESULT(E_POINTER);
    KeepInterface(_consumer, consumer);
}

ResourceDictionarySaxHandler::~ResourceDictionarySaxHandler()
{
    DropInterface(_consumer);
}

HRESULT ResourceDictionarySaxHandler::IsReplacementNecessary() { return _replaced; }

CHeapWString ResourceDictionarySaxHandler::RewriteReference(ReferenceKind kind, const WCHAR* reference)
{
    CHeapWString name(reference);
    name.TrimLeft();
    CHeapWString resolved;
    // A reference that cannot be resolved is reported as written, after trimming.
    if (!ResolvePartReference(_dictionaryUri.GetString(), name.GetString(), resolved)) resolved = name;
    BOOL aliasPresent = FALSE;
    CHeapWString alias;
    CheckHRESULT hr;
    if (kind == ReferenceKind::Image) {
        // Colour profiles are reported through this image call as well.
        hr = _manager->SAXNotifyResourceDictionaryImageEncountered(&aliasPresent, _page, resolved, &alias, _consumer);
    } else {
        hr = _manager->SAXNotifyResourceDictionaryFontEncountered(&aliasPresent, _page, resolved, &alias, _consumer);
    }
    // No alias means the value is written exactly as it came, leading spaces included.
    if (aliasPresent != TRUE) return CHeapWString(reference);
    // Set only, never cleared, so it reports a rename anywhere in the dictionary.
    _replaced = 1;
    return alias;
}

bool ResourceDictionarySaxHandler::RewriteAttribute(XpsElement element, const WCHAR* attributeNamespace,
                                                    int attributeNamespaceLength, const WCHAR* localName, int localNameLength,
                                                    const CHeapWString& value, CHeapWString& rewritten)
{
    if (element == XpsElement::ImageBrush &&
        IsPlainAttribute(attributeNamespace, attributeNamespaceLength, localName, localNameLength, u"ImageSource")) {
        ColorConvertedBitmap extension;
        if (!ParseColorConvertedBitmap(value.GetString(), extension)) {
            rewritten = RewriteReference(ReferenceKind::Image, value.GetString());
            return true;
        }
        // Both names inside the extension are resources that the dictionary keeps alive; the value
        // is written anew only when one of them is renamed.
        const LONG replacedBefore = _replaced;
        // Cleared so that a rename inside this one value can be told apart from renames earlier in
        // the copy; the earlier state is ORed back afterwards. With _replaced at 1 and neither
        // name renamed, renamed is false and _replaced returns to 1.
        _replaced = 0;
        extension.image = RewriteReference(ReferenceKind::Image, extension.image.GetString());
        extension.profile = RewriteReference(ReferenceKind::Image, extension.profile.GetString());
        const bool renamed = _replaced != 0;
        _replaced |= replacedBefore;
        // The whole extension is composed anew from both names, even when only one was renamed.
        if (renamed) rewritten = extension.Compose();
        return renamed;
    }
    if (element == XpsElement::Glyphs &&
        IsPlainAttribute(attributeNamespace, attributeNamespaceLength, localName, localNameLength, u"FontUri")) {
        CHeapWString partName;
        CHeapWString fragment;
        // The fragment after the part name is kept and appended after the alias, so a rewritten
        // font reference still selects the same face.
        SplitFontReference(value.GetString(), partName, fragment);
        rewritten = RewriteReference(ReferenceKind::Font, partName.GetString());
        rewritten.Append(fragment.GetString());
        return true;
    }
    // A context colour names its profile: kept alive like the images, and named by its alias when
    // it was sent again.
    size_t start = 0;
    size_t length = 0;
    const std::u16string_view text(value.GetString(), static_cast<size_t>(value.GetLength()));
    if (attributeNamespaceLength <= 0 && localName != nullptr &&
        IsColorAttribute(std::u16string_view(localName, static_cast<size_t>(localNameLength))) &&
        FindContextColorProfile(text, start, length)) {
        const LONG replacedBefore = _replaced;
        _replaced = 0;
        // Only the profile's span is reported and, when renamed, replaced; the colour values
        // around it stay as written.
        const CHeapWString profile = RewriteReference(ReferenceKind::Image, std::u16string(text.substr(start, length)).c_str());
        const bool renamed = _replaced != 0;
        _replaced |= replacedBefore;
        if (renamed) rewritten = ReplaceContextColorProfile(text, start, length, profile.GetString()).c_str();
        return renamed;
    }
    return false;
}
