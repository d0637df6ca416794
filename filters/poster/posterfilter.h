// The poster filter: each page whose ticket asks for a poster is replaced by a 2x2, 3x3 or 4x4
// grid of tile pages, each showing one enlarged part of the page inside a 30-unit margin, with
// crop and overlap marks when asked for, in grid order or (for a "Reverse" job) last tile first.
#pragma once

#include <atlbase.h>

#include "gdiplusholder.h"
#include "posterinfo.h"
#include "xpsfilterbase.h"

DEFINE_CLSID(PosterFilter, "DD9A5747-CBFE-416A-B9E1-E88BD9AD7447");

class PosterFilter : public XPSFilterBase {
public:
    static constexpr int kMaxTiles = 16;
    // The largest overlap taken from a ticket, in page units (a page limits it further).
    static constexpr LONG kMaxOverlap = 100000;

    PosterFilter();
    ~PosterFilter() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT ProcessDocumentPart(IFixedPage* page) override;
    HRESULT ProcessDocumentPart(IFixedDocument* document) override;
    HRESULT ProcessDocumentPart(IFixedDocumentSequence* sequence) override;

    // Fills the poster settings from a page ticket.
    HRESULT GetPosterData(IXMLDOMDocument2* ticket);
    // Makes the tiles of `page` into tiles[0..*count-1]; each holds one reference for the caller.
    // Succeeds only when every tile was made and written whole.
    HRESULT ProcessPosterPage(IFixedPage* page, IFixedPage* tiles[kMaxTiles], int* count);

    const PosterInfo& CurrentPosterInfo() const { return m_posterInfo; }
    bool ReverseOrder() const { return m_reverseOrder != 0; }

private:
    GDIPlus m_gdiPlus;
    PosterInfo m_posterInfo;
    LONG m_reverseOrder = 0;
};
