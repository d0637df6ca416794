#include "postersaxhandler.h"

#include <new>
#include <string>
#include <string_view>

#include "markupattribute.h"
#include "methodlog.h"
#include "pagereferences.h"
#include "widetoutf8.h"
#include "xpsnamespaces.h"

using namespace Gdiplus::DllExports;

namespace {

std::u16string_view View(const WCHAR* text, int length) { return text ? std::u16string_view(text, size_t(length)) : std::u16string_view(); }

}  // namespace

CPosterSaxHandler::CPosterSaxHandler(IPrintWriteStream* const* streams, const PosterInfo& info, const WCHAR* sourcePage)
    : m_posterInfo(info), m_sourcePage(sourcePage ? sourcePage : u"/")
{
    constexpr const WCHAR* kName = u"CPosterSaxHandler::CPosterSaxHandler";
    LogMethodEntry(kName);
    const LONG tiles = info.nXPageCount * info.nYPageCount;
    m_count = tiles < 0 ? 0 : (tiles > kMaxTiles ? kMaxTiles : int(tiles));
    for (int i = 0; i < m_count; ++i) {
        m_streams[i] = streams ? streams[i] : nullptr;
        if (m_streams[i] != nullptr) m_streams[i]->AddRef();
    }
    m_transform.reset(new (std::nothrow) CPosterTransform(info));
    if (m_transform == nullptr) {
        for (int i = 0; i < m_count; ++i)
            if (m_streams[i] != nullptr) m_streams[i]->Release();
        throw CXDException(E_OUTOFMEMORY);
    }
    m_canvasName = u"Canvas";
    ModuleLogger->LogExit(kName, u"m_posterInfo.nXPageCount[%d], m_posterInfo.nYPageCount[%d]", int(info.nXPageCount), int(info.nYPageCount));
}

CPosterSaxHandler::~CPosterSaxHandler()
{
    for (int i = 0; i < m_count; ++i)
        if (m_streams[i] != nullptr) m_streams[i]->Release();
}

HRESULT CPosterSaxHandler::WriteTiles(const CHeapWString& common, const CHeapWString* perTile)
{
    // What every tile shares is made UTF-8 once, not once for each tile.
    HRESULT shared = S_OK;
    const char* bytes = nullptr;
    ULONG length = 0;
    WideToUTF8 converter(&common);
    if (common.GetLength() != 0) shared = converter.GetBuffer(&bytes, &length);
    HRESULT result = S_OK;
    for (int t = 0; t < m_count; ++t) {
        HRESULT hr = shared;
        try {
            const bool own = perTile != nullptr && perTile[t].GetLength() != 0;
            if (SUCCEEDED(hr) && (length != 0 || own) && m_streams[t] == nullptr) hr = E_POINTER;
            if (SUCCEEDED(hr) && length != 0) hr = WriteToPrintStream(bytes, length, m_streams[t]);
            if (SUCCEEDED(hr) && own) hr = WriteToPrintStream(&perTile[t], m_streams[t]);
        } catch (const CXDException& e) {
            hr = e.GetHResult();
        }
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}

CHeapWString CPosterSaxHandler::ElementName(const WCHAR* qName, int qNameLength)
{
    std::u16string name(View(qName, qNameLength));
    const size_t colon = name.find(u':');
    const size_t local = colon == std::u16string::npos ? 0 : colon + 1;
    if (name.compare(local, std::u16string::npos, u"FixedPage.Resources") == 0) name = name.substr(0, local) + u"Canvas.Resources";
    return CHeapWString(name.c_str());
}

HRESULT CPosterSaxHandler::startDocument()
{
    HRESULT hr = WriteTiles(CHeapWString(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"), nullptr);
    return LogMethodExit(u"CPosterSaxHandler::startDocument", hr);
}

HRESULT CPosterSaxHandler::startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                                        const WCHAR* qName, int qNameLength, ISAXAttributes* attributes)
{
    constexpr const WCHAR* kName = u"CPosterSaxHandler::startElement";
    HRESULT hr = S_OK;
    try {
        const bool isPage = IsFixedPageElement(namespaceUri, namespaceUriLength, localName, localNameLength);
        CHeapWString name = ElementName(qName, qNameLength);
        ModuleLogger->LogTrace(kName, u"Current element is [%s]", name.GetString());
        std::u16string tag(m_openStartTag ? u">" : u"");
        m_currentElement = name;
        tag += u'<';
        tag += name.GetString();
        m_openStartTag = true;
        int count = 0;
        if (attributes != nullptr) {
            hr = attributes->getLength(&count);
            if (FAILED(hr)) throw CXDException(hr);
        }
        for (int i = 0; i < count; ++i) {
            const WCHAR* attribute = nullptr;
            int attributeLength = 0;
            const WCHAR* value = nullptr;
            int valueLength = 0;
            hr = attributes->getQName(i, &attribute, &attributeLength);
            if (FAILED(hr)) throw CXDException(hr);
            if (FAILED(attributes->getValue(i, &value, &valueLength))) continue;
            const std::u16string_view attributeName = View(attribute, attributeLength);
            if (isPage && (attributeName == u"Width" || attributeName == u"Height")) {
                const float size = float(wcstod(CHeapWString(value, valueLength).GetString(), nullptr));
                (attributeName == u"Width" ? m_pageWidth : m_pageHeight) = size;
            }
            const std::optional<std::u16string> rebased = RebasePageReference(attributeName, View(value, valueLength), m_sourcePage);
            // A reference above the package root names no part: the page cannot be tiled.
            if (!rebased) throw CXDException(E_INVALIDARG);
            AppendMarkupAttribute(tag, attribute, attributeLength, rebased->c_str(), int(rebased->size()));
        }
        CHeapWString common(tag.c_str());
        CHeapWString perTile[kMaxTiles];
        if (isPage) {
            // A page too small (or too large) to be tiled gives no tiles: the pass fails.
            if (!CPosterTransform::UsablePageSize(m_pageWidth, m_pageHeight)) throw CXDException(E_INVALIDARG);
            const size_t colon = std::u16string_view(name.GetString()).find(u':');
            m_canvasName = colon == std::u16string_view::npos ? CHeapWString(u"Canvas")
                                                               : CHeapWString((std::u16string(name.GetString(), colon + 1) + u"Canvas").c_str());
            for (int t = 0; t < m_count; ++t) {
                GpMatrix* matrix = nullptr;
                if (GdipCreateMatrix(&matrix) != Gdiplus::Ok) throw CXDException(E_OUTOFMEMORY);
                CHeapWString clip;
                CHeapWString transform;
                HRESULT tile = m_transform->GetPageTransform(m_pageWidth, m_pageHeight, matrix, clip, t);
                if (SUCCEEDED(tile)) tile = m_transform->MatrixToXML(matrix, &transform);
                GdipDeleteMatrix(matrix);
                if (FAILED(tile)) throw CXDException(tile);
                perTile[t].Format(u"<%s RenderTransform=\"%s\" Clip=\"%s\"", m_canvasName.GetString(), transform.GetString(), clip.GetString());
            }
            common.Append(u">");
        }
        ModuleLogger->LogTrace(kName, u"Now it will write to print stream");
        hr = WriteTiles(common, isPage ? perTile : nullptr);
    } catch (const CXDException& e) {
        hr = e.GetHResult();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    ModuleLogger->LogExit(kName, u"return code 0x%08X", hr);
    return hr;
}

HRESULT CPosterSaxHandler::endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                                      const WCHAR* qName, int qNameLength)
{
    constexpr const WCHAR* kName = u"CPosterSaxHandler::endElement";
    HRESULT hr = S_OK;
    try {
        CHeapWString name = ElementName(qName, qNameLength);
        const bool isPage = IsFixedPageElement(namespaceUri, namespaceUriLength, localName, localNameLength);
        CHeapWString common;
        CHeapWString perTile[kMaxTiles];
        bool tileTexts = false;
        if (isPage) {
            // A page without content still has its Canvas start tag open.
            common = m_openStartTag ? u"/>" : u"";
            if (!m_openStartTag) {
                common.Append(u"</");
                common.Append(m_canvasName);
                common.Append(u">");
            }
            if (m_posterInfo.bCropMarks) {
                CHeapWString marks;
                GetLineElement(marks);
                common.Append(marks);
                if (CPosterTransform::UsableOverlap(m_posterInfo.nOverlap, m_pageWidth, m_pageHeight) != 0) {
                    tileTexts = true;
                    for (int t = 0; t < m_count; ++t) GetOverLapCropMark(perTile[t], t);
                }
            }
            CHeapWString close(u"</");
            close.Append(name);
            close.Append(u">");
            if (tileTexts) {
                for (int t = 0; t < m_count; ++t) perTile[t].Append(close);
            } else {
                common.Append(close);
            }
        } else if (m_openStartTag && name == m_currentElement) {
            common = u"/>";
        } else {
            common = u"</";
            common.Append(name);
            common.Append(u">");
        }
        m_openStartTag = false;
        hr = WriteTiles(common, tileTexts ? perTile : nullptr);
    } catch (const CXDException& e) {
        hr = e.GetHResult();
    }
    ModuleLogger->LogExit(kName, u"return code 0x%08X", hr);
    return hr;
}

CHeapWString CPosterSaxHandler::MarkPath(const int (*points)[4], int count)
{
    CHeapWString text(u"<Path Stroke=\"#000000\" StrokeThickness=\"1\"><Path.Data><PathGeometry>");
    for (int i = 0; i < count; ++i) {
        CHeapWString figure;
        figure.Format(u"<PathFigure StartPoint=\"%d,%d\"><PolyLineSegment Points=\"%d,%d\" /></PathFigure>", points[i][0], points[i][1],
                      points[i][2], points[i][3]);
        text.Append(figure);
    }
    text.Append(u"</PathGeometry></Path.Data> </Path>");
    return text;
}

HRESULT CPosterSaxHandler::GetLineElement(CHeapWString& text)
{
    const int w = int(m_pageWidth);
    const int h = int(m_pageHeight);
    const int marks[8][4] = {
        {10, 30, 25, 30},         {w - 25, 30, w - 10, 30},         {10, h - 30, 25, h - 30}, {w - 25, h - 30, w - 10, h - 30},
        {30, 10, 30, 25},         {w - 30, 10, w - 30, 25},         {30, h - 25, 30, h - 10}, {w - 30, h - 25, w - 30, h - 10},
    };
    text = MarkPath(marks, 8);
    ModuleLogger->LogTrace(u"CPosterSaxHandler::GetLineElement", u"String , return [%s]  ", text.GetString());
    ModuleLogger->LogExit(u"CPosterSaxHandler::GetLineElement", u" eturn code 0x%08X", S_OK);
    return S_OK;
}

HRESULT CPosterSaxHandler::GetOverLapCropMark(CHeapWString& text, int tile)
{
    const int w = int(m_pageWidth);
    const int h = int(m_pageHeight);
    const int g = int(m_posterInfo.nPosterSetting);
    const int ov = int(CPosterTransform::UsableOverlap(m_posterInfo.nOverlap, m_pageWidth, m_pageHeight));
    int marks[8][4];
    int count = 0;
    if ((g == 2 || g == 3 || g == 4) && tile >= 0 && tile < g * g) {
        const int c = tile % g;
        const int r = tile / g;
        auto add = [&](bool present, int x0, int y0, int x1, int y1) {
            if (!present) return;
            marks[count][0] = x0;
            marks[count][1] = y0;
            marks[count][2] = x1;
            marks[count][3] = y1;
            ++count;
        };
        add(r > 0, 10, ov + 30, 25, ov + 30);                          // E
        add(c > 0, ov + 30, 10, ov + 30, 25);                          // A
        add(r > 0, w - 25, ov + 30, w - 10, ov + 30);                  // F
        add(c < g - 1, w - ov - 30, 10, w - ov - 30, 25);              // B
        add(r < g - 1, w - 25, h - ov - 30, w - 10, h - ov - 30);      // H
        add(c < g - 1, w - ov - 30, h - 25, w - ov - 30, h - 10);      // D
        add(r < g - 1, 10, h - ov - 30, 25, h - ov - 30);              // G
        add(c > 0, ov + 30, h - 25, ov + 30, h - 10);                  // C
    }
    text = MarkPath(marks, count);
    ModuleLogger->LogTrace(u"CPosterSaxHandler::GetOverLapCropMark", u"String , return [%s]  ", text.GetString());
    ModuleLogger->LogExit(u"CPosterSaxHandler::GetOverLapCropMark", u" eturn code 0x%08X", S_OK);
    return S_OK;
}
