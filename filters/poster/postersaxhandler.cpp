/*
 * Copies one page's markup into every tile stream of a poster and makes each copy show a single
 * cell of the grid. The page start tag is kept, followed in each tile by an open Canvas whose
 * RenderTransform and Clip come from CPosterTransform. Page-level resources are renamed to the
 * Canvas's, and attributes that may hold part references are rebased onto absolute part names. At
 * the page's end tag the Canvas is closed and crop and overlap marks are added outside it. Start
 * tags are held open (m_openStartTag) until the next event shows whether the element has content.
 * Elements with none are written as self-closing tags.
 */
#include "postersaxhandler.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "methodlog.h"
#include "pagereferences.h"
#include "platform/text/wide.h"
#include "platform/text/xmlescape.h"
#include "xpsnamespaces.h"

using namespace Gdiplus::DllExports;

namespace {

// Runs the work of one event: a failure it throws is the event's answer.
template <typename Work>
HRESULT EventResult(const WCHAR* name, Work&& work)
{
    HRESULT hr = S_OK;
    try {
        work();
    } catch (const CXDException& e) {
        hr = e.GetHResult();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    ModuleLogger->LogExit(name, u"return code 0x%08X", hr);
    return hr;
}

}  // namespace

CPosterSaxHandler::CPosterSaxHandler(IPrintWriteStream* const* streams, const PosterInfo& info, const WCHAR* sourcePage)
    : m_posterInfo(info), m_sourcePage(sourcePage ? sourcePage : u"/")
{
    constexpr const WCHAR* kName = u"CPosterSaxHandler::CPosterSaxHandler";
    LogMethodEntry(kName);
    const LONG tiles = info.nXPageCount * info.nYPageCount;
    // Clamped to 0 through kMaxTiles so that the stream array is never overrun. Streams past
    // m_count are never looked at.
    m_count = tiles < 0 ? 0 : (tiles > kMaxTiles ? kMaxTiles : int(tiles));
    for (int i = 0; i < m_count; ++i) {
        m_streams[i] = streams ? streams[i] : nullptr;
        // Each stream gets its own reference here, released in the destructor, so the caller may
        // release its streams independently.
        if (m_streams[i] != nullptr) m_streams[i]->AddRef();
    }
    m_transform.reset(new (std::nothrow) CPosterTransform(info));
    // The destructor will not run for a constructor that throws, so the references just taken are
    // released here.
    if (m_transform == nullptr) {
        for (int i = 0; i < m_count; ++i)
            if (m_streams[i] != nullptr) m_streams[i]->Release();
        throw CXDException(E_OUTOFMEMORY);
    }
    m_canvasName = "Canvas";
    ModuleLogger->LogExit(kName, u"m_posterInfo.nXPageCount[%d], m_posterInfo.nYPageCount[%d]", int(info.nXPageCount), int(info.nYPageCount));
}

CPosterSaxHandler::~CPosterSaxHandler()
{
    for (int i = 0; i < m_count; ++i)
        if (m_streams[i] != nullptr) m_streams[i]->Release();
}

HRESULT CPosterSaxHandler::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv != nullptr && IsEqualIID(riid, IID_ISAXUtf8ElementHandler)) {
        *ppv = static_cast<ISAXUtf8ElementHandler*>(this);
        AddRef();
        return S_OK;
    }
    return SaxHandlerBase::QueryInterface(riid, ppv);
}

// Every tile is written even after one fails, and the first failure is returned. Tile t gets
// common followed by perTile[t].
HRESULT CPosterSaxHandler::WriteTiles(std::string_view common, const std::string* perTile)
{
    // What every tile shares is made once, not once for each tile.
    HRESULT result = S_OK;
    for (int t = 0; t < m_count; ++t) {
        HRESULT hr = S_OK;
        try {
            const bool own = perTile != nullptr && !perTile[t].empty();
            // A missing stream is a failure only when there is something to write to it.
            if ((!common.empty() || own) && m_streams[t] == nullptr) hr = E_POINTER;
            if (SUCCEEDED(hr) && !common.empty()) hr = WriteToPrintStream(common.data(), ULONG(common.size()), m_streams[t]);
            if (SUCCEEDED(hr) && own) hr = WriteToPrintStream(perTile[t].data(), ULONG(perTile[t].size()), m_streams[t]);
        } catch (const CXDException& e) {
            hr = e.GetHResult();
        }
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}

std::string CPosterSaxHandler::ElementName(std::string_view qualifiedName)
{
    std::string name(qualifiedName);
    const size_t colon = name.find(':');
    const size_t local = colon == std::string::npos ? 0 : colon + 1;
    // Only the local name is compared, so the prefix is kept: "x:FixedPage.Resources" becomes
    // "x:Canvas.Resources", matching the Canvas that now wraps the page content.
    if (name.compare(local, std::string::npos, "FixedPage.Resources") == 0) name = name.substr(0, local) + "Canvas.Resources";
    return name;
}

HRESULT CPosterSaxHandler::startDocument()
{
    // Every tile starts as a UTF-8 document, which is the encoding all later text is converted to.
    HRESULT hr = WriteTiles("<?xml version=\"1.0\" encoding=\"utf-8\"?>", nullptr);
    return LogMethodExit(u"CPosterSaxHandler::startDocument", hr);
}

HRESULT CPosterSaxHandler::startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                                        const WCHAR* qName, int qNameLength, ISAXAttributes* attributes)
{
    return EventResult(u"CPosterSaxHandler::startElement", [&] {
        const HRESULT hr =
            m_element.Assign(namespaceUri, namespaceUriLength, localName, localNameLength, qName, qNameLength, attributes, true);
        if (FAILED(hr)) throw CXDException(hr);
        // UTF-16 events are converted to UTF-8 and end in the same StartTag as the UTF-8 events.
        StartTag(m_element.namespaceUri, m_element.localName, m_element.qualifiedName, m_element.Attributes(), m_element.AttributeCount());
    });
}

HRESULT CPosterSaxHandler::startElementUtf8(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName,
                                            const SaxUtf8Attribute* attributes, size_t attributeCount)
{
    return EventResult(u"CPosterSaxHandler::startElement",
                       [&] { StartTag(namespaceUri, localName, qualifiedName, attributes, attributeCount); });
}

void CPosterSaxHandler::AppendAttribute(std::string& tag, bool isPage, const SaxUtf8Attribute& attribute)
{
    // Only the attributes that may hold references, and the page's size, are looked at in UTF-16;
    // their names are ASCII, so UTF-8 tells which they are.
    const std::string_view name = attribute.qualifiedName;
    // Width and Height are recorded only on the page element itself; the same names on other
    // elements are copied as they are.
    const bool size = isPage && (name == "Width" || name == "Height");
    const bool references = MayReferencePart(name);
    std::string rebasedText;
    std::string_view value = attribute.value;
    if (size || references) {
        platform::text::AssignUtf16(m_value16, attribute.value);
        if (size) {
            (name == "Width" ? m_pageWidth : m_pageHeight) = float(wcstod(m_value16.c_str(), nullptr));
            (name == "Width" ? m_pageHasWidth : m_pageHasHeight) = true;
        }
        if (references) {
            platform::text::AssignUtf16(m_name16, name);
            const std::optional<std::u16string> rebased = RebasePageReference(m_name16, m_value16, m_sourcePage);
            // A reference above the package root names no part: the page cannot be tiled.
            if (!rebased) throw CXDException(E_INVALIDARG);
            platform::text::AppendUtf8(rebasedText, *rebased);
            value = rebasedText;
        }
    }
    tag += ' ';
    tag += attribute.qualifiedName;
    tag += "=\"";
    // The value is escaped again whether or not it was rebased.
    platform::text::AppendXmlAttribute(tag, value);
    tag += '"';
}

void CPosterSaxHandler::AppendDefaultSize(std::string& tag, const char* name, float size)
{
    char text[32];
    // %g writes 816 as " Width=\"816\"". The 32 bytes bound the name and number written.
    std::snprintf(text, sizeof text, " %s=\"%g\"", name, double(size));
    tag += text;
}

void CPosterSaxHandler::StartTag(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName,
                                 const SaxUtf8Attribute* attributes, size_t attributeCount)
{
    const bool isPage = IsFixedPageElement(namespaceUri, localName);
    std::string name = ElementName(qualifiedName);
    std::string& tag = m_tag;
    // A new element inside a still-open start tag means that tag has content, so it is closed with
    // ">" first.
    tag.assign(m_openStartTag ? ">" : "");
    tag += '<';
    tag += name;
    // Kept so that EndTag can tell whether the element now ending is the one whose start tag is
    // still open.
    m_currentElement = std::move(name);
    m_openStartTag = true;
    for (size_t i = 0; i < attributeCount; ++i) AppendAttribute(tag, isPage, attributes[i]);
    std::string perTile[kMaxTiles];
    if (isPage) {
        // A page that does not give its size is tiled at the default size, and each tile says so:
        // a tile without a size of its own is a page that no renderer can draw. A page too small
        // (or too large) to be tiled gives no tiles: the pass fails.
        constexpr const WCHAR* kName = u"CPosterSaxHandler::startElement";
        // The size recorded by earlier attributes (or the member's standing value when the page
        // gives none) is the one written and tiled.
        if (!m_pageHasWidth) AppendDefaultSize(tag, "Width", m_pageWidth);
        if (!m_pageHasHeight) AppendDefaultSize(tag, "Height", m_pageHeight);
        if (!CPosterTransform::UsablePageSize(m_pageWidth, m_pageHeight)) {
            ModuleLogger->LogError(kName, u"The page %s is %g wide and %g high, a size that cannot be made into tiles", m_sourcePage.c_str(),
                                   double(m_pageWidth), double(m_pageHeight));
            throw CXDException(E_INVALIDARG);
        }
        const size_t colon = m_currentElement.find(':');
        // The Canvas takes the page element's prefix: "x:FixedPage" gives "x:Canvas".
        m_canvasName = colon == std::string::npos ? "Canvas" : m_currentElement.substr(0, colon + 1) + "Canvas";
        const CHeapWString canvasName(platform::text::FromUtf8(m_canvasName).c_str());
        for (int t = 0; t < m_count; ++t) {
            GpMatrix* matrix = nullptr;
            if (GdipCreateMatrix(&matrix) != Gdiplus::Ok) throw CXDException(E_OUTOFMEMORY);
            CHeapWString clip;
            CHeapWString transform;
            // Tile t gets its own transform and clip for the same page size.
            HRESULT tile = m_transform->GetPageTransform(m_pageWidth, m_pageHeight, matrix, clip, t);
            if (SUCCEEDED(tile)) tile = m_transform->MatrixToXML(matrix, &transform);
            // Deleted before any throw so that the matrix is freed on both paths.
            GdipDeleteMatrix(matrix);
            if (FAILED(tile)) throw CXDException(tile);
            CHeapWString start;
            start.Format(u"<%s RenderTransform=\"%s\" Clip=\"%s\"", canvasName.GetString(), transform.GetString(), clip.GetString());
            platform::text::AppendUtf8(perTile[t], std::u16string_view(start.GetString(), size_t(start.GetLength())));
        }
        // Closes the page start tag only. Each tile's Canvas start tag stays open, since
        // m_openStartTag is still true.
        tag += '>';
    }
    const HRESULT hr = WriteTiles(tag, isPage ? perTile : nullptr);
    if (FAILED(hr)) throw CXDException(hr);
}

HRESULT CPosterSaxHandler::endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                                      const WCHAR* qName, int qNameLength)
{
    return EventResult(u"CPosterSaxHandler::endElement", [&] {
        const HRESULT hr = m_element.Assign(namespaceUri, namespaceUriLength, localName, localNameLength, qName, qNameLength, nullptr);
        if (FAILED(hr)) throw CXDException(hr);
        EndTag(m_element.namespaceUri, m_element.localName, m_element.qualifiedName);
    });
}

HRESULT CPosterSaxHandler::endElementUtf8(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName)
{
    return EventResult(u"CPosterSaxHandler::endElement", [&] { EndTag(namespaceUri, localName, qualifiedName); });
}

void CPosterSaxHandler::EndTag(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName)
{
    const std::string name = ElementName(qualifiedName);
    const bool isPage = IsFixedPageElement(namespaceUri, localName);
    std::string& common = m_tag;
    common.clear();
    std::string perTile[kMaxTiles];
    bool tileTexts = false;
    auto utf8 = [](const CHeapWString& text) {
        std::string bytes;
        platform::text::AppendUtf8(bytes, std::u16string_view(text.GetString(), size_t(text.GetLength())));
        return bytes;
    };
    if (isPage) {
        // A page without content still has its Canvas start tag open.
        common = m_openStartTag ? "/>" : "";
        if (!m_openStartTag) common += "</" + m_canvasName + ">";
        // Marks come after the Canvas, so the tile's transform and clip do not apply to them and
        // they are drawn in page units.
        if (m_posterInfo.bCropMarks) {
            CHeapWString marks;
            GetLineElement(marks);
            common += utf8(marks);
            // Overlap marks are added only when the overlap is usable for this page size. Only
            // they differ from tile to tile.
            if (CPosterTransform::UsableOverlap(m_posterInfo.nOverlap, m_pageWidth, m_pageHeight) != 0) {
                tileTexts = true;
                for (int t = 0; t < m_count; ++t) {
                    CHeapWString overlap;
                    GetOverLapCropMark(overlap, t);
                    perTile[t] = utf8(overlap);
                }
            }
        }
        const std::string close = "</" + name + ">";
        // The page end tag must follow each tile's own marks, so it moves from the shared text to
        // each tile's text.
        if (tileTexts) {
            for (int t = 0; t < m_count; ++t) perTile[t] += close;
        } else {
            common += close;
        }
    } else if (m_openStartTag && name == m_currentElement) {
        common = "/>";
    } else {
        common = "</" + name + ">";
    }
    m_openStartTag = false;
    const HRESULT hr = WriteTiles(common, tileTexts ? perTile : nullptr);
    if (FAILED(hr)) throw CXDException(hr);
}

// Each row of points is one line from (x0,y0) to (x1,y1), drawn as a 1-unit black stroke.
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
    // Tile t sits in row t / g and column t % g. In a 3x3 grid, tile 4 is the centre and gets all
    // eight marks, while tile 0 has neighbours only to the right and below and gets just B, D, H
    // and G. Each mark is moved ov units inward from the margin line, on the sides where the image
    // is shared with a neighbour.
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
    // A grid side other than 2 to 4, or a tile outside the grid, gives a Path with no figures.
    text = MarkPath(marks, count);
    ModuleLogger->LogTrace(u"CPosterSaxHandler::GetOverLapCropMark", u"String , return [%s]  ", text.GetString());
    ModuleLogger->LogExit(u"CPosterSaxHandler::GetOverLapCropMark", u" eturn code 0x%08X", S_OK);
    return S_OK;
}
