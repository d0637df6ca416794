#include "resourcediscardinfo.h"

#include "comfields.h"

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
