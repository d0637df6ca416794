// Writes the markup of every tile of one poster page during a single SAX pass over the page: the
// page's content inside a Canvas that enlarges, shifts and clips it to the tile's share, followed
// by crop marks and overlap marks when asked for.
#pragma once

#include <memory>
#include <string>

#include "postertransform.h"
#include "saxhandlerbase.h"
#include "utf8element.h"

// The tiles are written in UTF-8 as the reader hands the page over (ISAXUtf8ElementHandler); the
// UTF-16 events give the same tiles.
class CPosterSaxHandler : public SaxHandlerBase, public ISAXUtf8ElementHandler {
public:
    static constexpr int kMaxTiles = 16;

    // Takes a reference to each of the first nXPageCount x nYPageCount streams (at most 16).
    // sourcePage is the page's part name, against which its relative references are resolved.
    CPosterSaxHandler(IPrintWriteStream* const* streams, const PosterInfo& info, const WCHAR* sourcePage);
    ~CPosterSaxHandler() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return SaxHandlerBase::AddRef(); }
    ULONG Release() override { return SaxHandlerBase::Release(); }

    HRESULT startDocument() override;
    HRESULT startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                         const WCHAR* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                       const WCHAR* qName, int qNameLength) override;
    HRESULT startElementUtf8(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName,
                             const SaxUtf8Attribute* attributes, size_t attributeCount) override;
    HRESULT endElementUtf8(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName) override;
    HRESULT charactersUtf8(std::string_view) override { return S_OK; }

    // The eight corner crop marks, as one Path.
    HRESULT GetLineElement(CHeapWString& text);
    // The overlap marks of one tile, as one Path.
    HRESULT GetOverLapCropMark(CHeapWString& text, int tile);

private:
    // Writes common followed by each tile's own text (when given) to every tile's stream; every
    // tile is written, the first failure is the answer.
    HRESULT WriteTiles(std::string_view common, const std::string* perTile);
    // The tags of both kinds of events; failures are thrown.
    void StartTag(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName,
                  const SaxUtf8Attribute* attributes, size_t attributeCount);
    void EndTag(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName);
    // Appends the attribute as markup, its part references rebased; failures are thrown.
    void AppendAttribute(std::string& tag, bool isPage, const SaxUtf8Attribute& attribute);
    // Appends the size that the page does not give as the attribute `name`.
    static void AppendDefaultSize(std::string& tag, const char* name, float size);
    // "FixedPage.Resources" (with any prefix) becomes "Canvas.Resources".
    static std::string ElementName(std::string_view qualifiedName);
    static CHeapWString MarkPath(const int (*points)[4], int count);

    IPrintWriteStream* m_streams[kMaxTiles] = {};
    int m_count = 0;
    bool m_openStartTag = false;
    // The page's size; what the page element does not give stays at this default, the size the
    // tiles are then made for and given.
    float m_pageWidth = 1056.0f;
    float m_pageHeight = 816.0f;
    bool m_pageHasWidth = false;  // the page element gave its size
    bool m_pageHasHeight = false;
    std::unique_ptr<CPosterTransform> m_transform;
    PosterInfo m_posterInfo;
    std::string m_currentElement;
    std::string m_canvasName;  // "Canvas" with the page element's prefix
    std::u16string m_sourcePage;
    // The UTF-16 events made UTF-8; the UTF-16 forms of a name and a value looked at closer.
    Utf8Element m_element;
    std::u16string m_name16, m_value16;
    std::string m_tag;
};
