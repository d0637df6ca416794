// Rewrites a fixed page's markup as the page leaves the filter: references to resources that were
// sent again under an alias (image sources, the names inside a colour converted bitmap, font
// references, colour profiles of context colours) and to remote dictionaries that were replaced
// by a rewritten copy are written with the new names. A reference written relative to the page is
// made a full part name before the discard manager is asked about it.
#pragma once

#include <filterpipeline.h>

#include "discardmanager.h"
#include "markupcopyhandler.h"

class StreamOptimizingSaxHandler : public MarkupCopyHandler {
public:
    // Keeps a reference to each; any of them null is thrown as E_POINTER. Reads the page's name.
    StreamOptimizingSaxHandler(IFixedPage* page, IPrintWriteStream* output, DiscardManager* manager);
    ~StreamOptimizingSaxHandler() override;

    // Resolves *uri in place against reference when it begins with "./" or "../"; any other name
    // stays as it is (also when reference is too shallow for the "../" groups).
    virtual HRESULT ConvertRelativeToFullyQualifiedURI(BSTR* uri, const CHeapWString& reference);

protected:
    bool RewriteAttribute(XpsElement element, const WCHAR* attributeNamespace, int attributeNamespaceLength,
                          const WCHAR* localName, int localNameLength, const CHeapWString& value,
                          CHeapWString& rewritten) override;
    // Image sources and font references: their names do not change while the page is written.
    bool RewritesByValue(XpsElement element) const override;

private:
    enum class AliasQuestion { Image, Profile, Font };

    // name resolved against the page (leading white space dropped).
    CHeapWString Resolved(const WCHAR* name);
    // The alias of the resource that resolved names, when it has one.
    bool AskAlias(AliasQuestion question, const CHeapWString& resolved, CHeapWString& alias);
    CHeapWString RewriteImageSource(const CHeapWString& value);
    CHeapWString RewriteFontUri(const CHeapWString& value);
    CHeapWString RewriteDictionarySource(const CHeapWString& value);
    // "ContextColor profile channels": the profile named by its alias when it has one.
    bool RewriteContextColor(CHeapWString& value);

    CHeapWString _pageUri;
};
