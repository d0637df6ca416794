// Writes the markup of every tile of one poster page during a single SAX pass over the page: the
// page's content inside a Canvas that enlarges, shifts and clips it to the tile's share, followed
// by crop marks and overlap marks when asked for.
#pragma once

#include <memory>
#include <string>

#include "postertransform.h"
#include "saxhandlerbase.h"

class CPosterSaxHandler : public SaxHandlerBase {
public:
    static constexpr int kMaxTiles = 16;

    // Takes a reference to each of the first nXPageCount x nYPageCount streams (at most 16).
    // sourcePage is the page's part name, against which its relative references are resolved.
    CPosterSaxHandler(IPrintWriteStream* const* streams, const PosterInfo& info, const WCHAR* sourcePage);
    ~CPosterSaxHandler() override;

    HRESULT startDocument() override;
    HRESULT startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                         const WCHAR* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                       const WCHAR* qName, int qNameLength) override;

    // The eight corner crop marks, as one Path.
    HRESULT GetLineElement(CHeapWString& text);
    // The overlap marks of one tile, as one Path.
    HRESULT GetOverLapCropMark(CHeapWString& text, int tile);

private:
    // Writes common followed by each tile's own text (when given) to every tile's stream; every
    // tile is written, the first failure is the answer.
    HRESULT WriteTiles(const CHeapWString& common, const CHeapWString* perTile);
    // "FixedPage.Resources" (with any prefix) becomes "Canvas.Resources".
    static CHeapWString ElementName(const WCHAR* qName, int qNameLength);
    static CHeapWString MarkPath(const int (*points)[4], int count);

    IPrintWriteStream* m_streams[kMaxTiles] = {};
    int m_count = 0;
    bool m_openStartTag = false;
    float m_pageWidth = 1056.0f;
    float m_pageHeight = 816.0f;
    std::unique_ptr<CPosterTransform> m_transform;
    PosterInfo m_posterInfo;
    CHeapWString m_currentElement;
    CHeapWString m_canvasName;  // "Canvas" with the page element's prefix
    std::u16string m_sourcePage;
};
