#include "resourcediscardinfo.h"

#include "comfields.h"

RecordName& RecordName::operator=(const WCHAR* text)
{
    if (text == nullptr) throw CXDException(E_FAIL);
    _text.assign(text);
    _text.shrink_to_fit();
    return *this;
}

ResourceDiscardInfo::ResourceDiscardInfo(ULONG hashCode, const WCHAR* uri) : _ulHashCode(hashCode), _cstrImageURI(uri)
{
}

ResourceDiscardInfo::~ResourceDiscardInfo()
{
    DropInterface(_sourcePart);
    DropInterface(_reinjectedPart);
}

ResourceDictionaryReplacementInfo::ResourceDictionaryReplacementInfo(ULONG hashCode, const WCHAR* uri)
    : _ulHashCode(hashCode), _cstrDictionaryURI(uri)
{
}

ResourceDictionaryReplacementInfo::~ResourceDictionaryReplacementInfo() { DropInterface(_replacementPart); }
