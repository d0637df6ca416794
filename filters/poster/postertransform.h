// How a tile shows its part of the page: the page enlarged and shifted so that the tile's share
// lands inside a 30-unit margin, and the clip rectangle of that share in page coordinates.
#pragma once

#include <gdiplus.h>

#include "heapwstring.h"
#include "posterinfo.h"

class CPosterTransform {
public:
    explicit CPosterTransform(const PosterInfo& info);
    virtual ~CPosterTransform();

    // The margin kept on every side of a tile, in page units.
    static constexpr float kMargin = 30.0f;

    // The overlap that a page of this size can take: at least 0, and less than a tile's printable
    // width and height, so that every tile still shows a strip of the page.
    static LONG UsableOverlap(LONG overlap, float width, float height);
    // Whether a page of this size can be made into tiles at all (finite, larger than the margins).
    static bool UsablePageSize(float width, float height);

    // Fills the identity matrix with tile `index`'s transform and clip with its clip path.
    // E_POINTER for a null matrix; E_INVALIDARG for a page size that cannot be tiled or an index
    // outside the grid.
    HRESULT GetPageTransform(float width, float height, GpMatrix* matrix, CHeapWString& clip, int index);
    // "m11,m12,m21,m22,dx,dy" with two decimals.
    HRESULT MatrixToXML(GpMatrix* matrix, CHeapWString* text);

private:
    LONG m_XCount;
    LONG m_YCount;
    PosterInfo m_posterInfo;
};
