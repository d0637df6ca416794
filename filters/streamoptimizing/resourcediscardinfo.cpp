/*
 * Builds the discard manager's records. RecordName copies each name at its own length, and the
 * record destructors release the part references that the records hold.
 */
#include "resourcediscardinfo.h"

#include <algorithm>

#include "comfields.h"

RecordName& RecordName::operator=(const WCHAR* text)
{
    if (text == nullptr) throw CXDException(E_FAIL);
    const std::u16string_view view(text);
    std::unique_ptr<WCHAR[]> copy;
    // An empty text leaves the pointer null, so an empty name allocates nothing and GetString
    // answers an empty literal.
    if (!view.empty()) {
        copy.reset(new WCHAR[view.size() + 1]);
        std::copy(view.begin(), view.end(), copy.get());
        copy[view.size()] = u'\0';
    }
    _text = std::move(copy);  // after the copy: text may be this name's own
    return *this;
}

ResourceDiscardInfo::ResourceDiscardInfo(ULONG hashCode, const WCHAR* uri) : _ulHashCode(hashCode), _cstrImageURI(uri)
{
}

ResourceDiscardInfo::~ResourceDiscardInfo()
{
    // Either part may already have been dropped and set to null while the record lived.
    DropInterface(_sourcePart);
    DropInterface(_reinjectedPart);
}

ResourceDictionaryReplacementInfo::ResourceDictionaryReplacementInfo(ULONG hashCode, const WCHAR* uri)
    : _ulHashCode(hashCode), _cstrDictionaryURI(uri)
{
}

ResourceDictionaryReplacementInfo::~ResourceDictionaryReplacementInfo() { DropInterface(_replacementPart); }
