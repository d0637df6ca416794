/*
 * Computes, for one tile of an x-by-y poster grid, the matrix that enlarges and shifts the whole
 * page onto that tile and the clip path of the tile's share in page coordinates, and writes a
 * matrix as text. GetPageTransform appends the scale first and the translation second, so a page
 * point p lands at p * scale + offset. UsableOverlap bounds the overlap before any scale is
 * derived from it.
 */
#include "postertransform.h"

#include <cmath>

#include "methodlog.h"

using namespace Gdiplus::DllExports;

CPosterTransform::CPosterTransform(const PosterInfo& info)
    : m_XCount(info.nXPageCount), m_YCount(info.nYPageCount), m_posterInfo(info)
{
    ModuleLogger->LogTrace(u"CPosterTransform::CPosterTransform", u"m_posterInfo.nXPageCount[%d], m_posterInfo.nYPageCount[%d]",
                           int(info.nXPageCount), int(info.nYPageCount));
    ModuleLogger->LogExit(u"CPosterTransform::CPosterTransform", u"returning");
}

CPosterTransform::~CPosterTransform() { ModuleLogger->LogExit(u"CPosterTransform::~CPosterTransform", u" returning"); }

// Each side must exceed both margins plus one unit and stay below 1e7, so the printable width w -
// 60 is at least 1 and the later float arithmetic stays finite.
bool CPosterTransform::UsablePageSize(float width, float height)
{
    return std::isfinite(width) && std::isfinite(height) && width > 2 * kMargin + 1 && height > 2 * kMargin + 1 &&
           width < 1e7f && height < 1e7f;
}

LONG CPosterTransform::UsableOverlap(LONG overlap, float width, float height)
{
    if (overlap <= 0 || !UsablePageSize(width, height)) return 0;
    // The overlap stays below the smaller printable side: for an 800 x 600 page the limit is
    // floor(600 - 60) - 1 = 539. This keeps every scale positive and every clip strip non-empty.
    const double limit = std::floor(std::fmin(width, height) - 2 * kMargin) - 1;
    return overlap > limit ? LONG(limit) : overlap;
}

HRESULT CPosterTransform::GetPageTransform(float width, float height, GpMatrix* matrix, CHeapWString& clip, int index)
{
    constexpr const WCHAR* kName = u"CPosterTransform::GetPageTransform";
    HRESULT hr = S_OK;
    const LONG x = m_posterInfo.nXPageCount;
    const LONG y = m_posterInfo.nYPageCount;
    if (matrix == nullptr) {
        hr = E_POINTER;
    } else if (!UsablePageSize(width, height) || x < 1 || y < 1 || index < 0 || index >= x * y) {
        hr = E_INVALIDARG;
    } else {
        ModuleLogger->LogTrace(kName, u"nIndex[%d], sizePage.Width[%f], sizePage.Height[%f],m_XCount[%d], m_YCount[%d]", index,
                               double(width), double(height), int(m_XCount), int(m_YCount));
        const LONG ov = UsableOverlap(m_posterInfo.nOverlap, width, height);
        const float canvasWidth = float((double(width) - 60) * x);
        const float canvasHeight = float((double(height) - 60) * y);
        ModuleLogger->LogTrace(kName, u"sizeCanvas.Width[%f], sizeCanvas.Height[%f]", double(canvasWidth), double(canvasHeight));
        // Example with a 2 x 2 grid, an 800 x 600 page and an overlap of 20: the canvas is (800 -
        // 60) * 2 = 1480 wide, so scaleX = (1480 - 20) / 800 = 1.825. The overlap is taken out
        // once for each inner seam.
        const float scaleX = float((double(canvasWidth) - double(ov * (x - 1))) / width);
        const float scaleY = float((double(canvasHeight) - double(ov * (y - 1))) / height);
        ModuleLogger->LogTrace(kName, u"scaleX[%f], scaleY[%f]", double(scaleX), double(scaleY));
        GdipScaleMatrix(matrix, scaleX, scaleY, Gdiplus::MatrixOrderAppend);

        const LONG column = index % x;
        const LONG row = index / x;
        const float c = float(column);
        const float r = float(row);
        // Each tile starts 30 units in, minus the page width already covered by earlier columns,
        // plus the overlap they add: tile 3 (column 1) gets 90 - 800 + 20 = -690.
        const float offsetX = float((2.0 * c + 1) * 30 - double(c) * width + double(ov * column));
        const float offsetY = float((2.0 * r + 1) * 30 - double(r) * height + double(ov * row));

        // The clip inverts the transform at the tile's margins: for column 1, x0 = (30 + 690) /
        // 1.825 = 394.52 and x1 = 800. Column 0 ends at 405.48, so the two tiles share 20 / 1.825
        // = 10.96 page units.
        const float x0 = float((30 - double(offsetX)) / scaleX);
        const float x1 = float((double(width) - 30 - offsetX) / scaleX);
        const float y0 = float((30 - double(offsetY)) / scaleY);
        const float y1 = float((double(height) - 30 - offsetY) / scaleY);
        clip.Format(u"M %.2f,%.2f L %.2f,%.2f L %.2f,%.2f L %.2f, %.2f Z", double(x0), double(y0), double(x1), double(y0), double(x1),
                    double(y1), double(x0), double(y1));

        ModuleLogger->LogTrace(kName, u"Applying offset offset.X[%f], offset.Y[%f]", double(offsetX), double(offsetY));
        GdipTranslateMatrix(matrix, offsetX, offsetY, Gdiplus::MatrixOrderAppend);
    }
    ModuleLogger->LogExit(kName, u"returning HRESULT 0x%08X", hr);
    return hr;
}

HRESULT CPosterTransform::MatrixToXML(GpMatrix* matrix, CHeapWString* text)
{
    constexpr const WCHAR* kName = u"CPosterTransform::MatrixToXML";
    HRESULT hr = S_OK;
    if (matrix == nullptr || text == nullptr) {
        hr = E_POINTER;
    } else {
        Gdiplus::REAL e[6] = {};
        // A failed read leaves the text emptied and answers E_FAIL; a Format that throws answers
        // the exception's HRESULT.
        if (GdipGetMatrixElements(matrix, e) != Gdiplus::Ok) {
            text->Free();
            hr = E_FAIL;
        } else {
            try {
                text->Format(u"%.2f,%.2f,%.2f,%.2f,%.2f,%.2f", double(e[0]), double(e[1]), double(e[2]), double(e[3]), double(e[4]),
                             double(e[5]));
            } catch (const CXDException& caught) {
                hr = caught.GetHResult();
            }
        }
    }
    ModuleLogger->LogExit(kName, u"returning HRESULT 0x%08X", hr);
    return hr;
}
