/*
 * Splits each page whose page ticket asks for a poster into a grid of new tile pages, and passes
 * the document sequence, documents and other pages to the writer unchanged. The sequence's job
 * ticket is read first and sets reverse order for the whole job. For each page, GetPosterData
 * turns the page ticket into m_posterInfo. ProcessPosterPage then makes one tile page and one
 * write stream per grid cell, copies the page's resources and ticket onto each tile, and runs the
 * page markup through a SAX handler that writes every tile's stream. Only after all streams are
 * closed are the finished tiles sent, in grid order or reversed.
 */
#include "posterfilter.h"

#include <atomic>
#include <cmath>

#include "bxpthandler.h"
#include "checkhresult.h"
#include "filterinterface.h"
#include "methodlog.h"
#include "postersaxhandler.h"
#include "posterpthandler.h"
#include "resourcecopier.h"
#include "streamadapters.h"
#include "tilepage.h"

namespace {

// Shared by every poster filter of the process, whatever thread it runs on.
std::atomic<LONG> tileCounter{0};

}  // namespace

PosterFilter::PosterFilter()
{
    LogMethodEntry(u"PosterFilter::PosterFilter");
    ModuleLogger->LogExit(u"PosterFilter::PosterFilter", u"returning");
}

PosterFilter::~PosterFilter()
{
    LogMethodEntry(u"PosterFilter::~PosterFilter");
    ModuleLogger->LogExit(u"PosterFilter::~PosterFilter", u"returning");
}

HRESULT PosterFilter::QueryInterface(REFIID riid, void** ppv)
{
    return QueryFilterInterface(static_cast<IPrintPipelineFilter*>(this), riid, ppv, u"PosterFilter::QueryInterface");
}

HRESULT PosterFilter::ProcessDocumentPart(IFixedDocumentSequence* sequence)
{
    constexpr const WCHAR* kName = u"PosterFilter::ProcessDocumentPart(IFixedDocumentSequence *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (sequence == nullptr) {
            ModuleLogger->LogError(kName, u"Error, Invalid argument");
            throw HRESULT(E_POINTER);
        }
        ModuleLogger->LogTrace(kName, u"Now it will call SetTicket");
        _printTicketManager.SetTicket(sequence);
        IXMLDOMDocument2* ticket = nullptr;
        if (SUCCEEDED(_printTicketManager.GetTicket(kPTJobScope, &ticket)) && ticket != nullptr) {
            try {
                PosterPTHandler handler(ticket);
                CComBSTR order;
                // A job ticket without a page order is a job in the standard order.
                if (SUCCEEDED(handler.GetOptionName(u"JobPageOrder", &order)) && order.m_str != nullptr && wcsstr(order, u"Reverse") != nullptr) {
                    ModuleLogger->LogTrace(kName, u"Page Ordering is Reverse");
                    m_reverseOrder = 1;
                } else {
                    ModuleLogger->LogTrace(kName, u"Page Ordering is NOT Reverse");
                }
            } catch (const CXDException& e) {
                ModuleLogger->LogError(kName, u"Error in reading the job ticket, return code 0x%08X", e.GetHResult());
            } catch (HRESULT caught) {
                ModuleLogger->LogError(kName, u"Error in reading the job ticket, return code 0x%08X", caught);
            }
        }
        ModuleLogger->LogTrace(kName, u"Attempting to send FixedDocSequence");
        CheckHRESULT check;
        check = _writer->SendFixedDocumentSequence(sequence);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT PosterFilter::ProcessDocumentPart(IFixedDocument* document)
{
    constexpr const WCHAR* kName = u"PosterFilter::ProcessDocumentPart(IFixedDocument *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (document == nullptr) {
            ModuleLogger->LogError(kName, u"Error, Invalid Argument");
            throw HRESULT(E_POINTER);
        }
        ModuleLogger->LogTrace(kName, u"Now it will setTicket for this Doc");
        // Unlike the sequence, a document whose ticket cannot be set is not sent, and its failure
        // is returned as it stands.
        hr = _printTicketManager.SetTicket(document);
        if (FAILED(hr)) {
            ModuleLogger->LogError(kName, u"Error, in calling SetTicket Function,return code 0x%08X", hr);
            return hr;
        }
        ModuleLogger->LogTrace(kName, u"Now it will SendFixedDoc.");
        hr = _writer->SendFixedDocument(document);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT PosterFilter::ProcessDocumentPart(IFixedPage* page)
{
    constexpr const WCHAR* kName = u"PosterFilter::ProcessDocumentPart(IFixedPage *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    // Zeroed so that the release loop after the try block releases only the tiles that were
    // actually made, including when ProcessPosterPage stops partway.
    IFixedPage* tiles[kMaxTiles] = {};
    int count = 0;
    try {
        if (page == nullptr) throw HRESULT(E_POINTER);
        if (_writer == nullptr) throw HRESULT(E_PENDING);
        CheckHRESULT check;
        check = _printTicketManager.SetTicket(page);
        IXMLDOMDocument2* ticket = nullptr;
        check = _printTicketManager.GetTicket(kPTPageScope, &ticket);
        // The result is not checked: the tiling decision rests only on what GetPosterData left in
        // m_posterInfo.
        GetPosterData(ticket);
        // nPosterSetting 1 means no poster. The page itself is then sent and no tile is made.
        if (m_posterInfo.nPosterSetting == 1) {
            ModuleLogger->LogTrace(kName, u"Attempting to send FixedPage,Poster is not set.");
            hr = _writer->SendFixedPage(page);
        } else {
            ModuleLogger->LogTrace(kName, u"As Poster is set, it will create required pages.");
            // Tiles that could not all be made and written whole are not sent: the page fails.
            check = ProcessPosterPage(page, tiles, &count);
            // Sends at most kMaxTiles pages. In reverse order the slots run backwards: with 4
            // tiles, slots 3, 2, 1, 0 are sent.
            const int last = count < kMaxTiles ? count : kMaxTiles;
            for (int n = 0; n < last; ++n) {
                const int slot = m_reverseOrder ? last - 1 - n : n;
                ModuleLogger->LogTrace(kName, u"Attempting to send FixedPages, total Pages [%d].", count);
                check = _writer->SendFixedPage(tiles[slot]);
            }
            hr = check;
        }
    }
    CATCH_AND_LOG(kName, hr)
    for (IFixedPage* tile : tiles)
        if (tile != nullptr) tile->Release();
    return LogMethodExit(kName, hr);
}

HRESULT PosterFilter::GetPosterData(IXMLDOMDocument2* ticket)
{
    constexpr const WCHAR* kName = u"PosterFilter::GetPosterData";
    LogMethodEntry(kName);
    if (ticket == nullptr) {
        ModuleLogger->LogTrace(kName, u"NULL argument");
        return LogMethodExit(kName, E_POINTER);
    }
    HRESULT hr = S_OK;
    // No poster unless this page's ticket asks for one, also when the ticket cannot be read.
    m_posterInfo.nPosterSetting = m_posterInfo.nXPageCount = m_posterInfo.nYPageCount = 1;
    m_posterInfo.bCropMarks = 0;
    try {
        {
            PosterPTHandler handler(ticket);
            // GetData leaves 1 in nPosterSetting when the option is missing or unreadable, so its
            // result can be ignored here.
            handler.GetData(&m_posterInfo.nPosterSetting);
        }
        ModuleLogger->LogTrace(kName, u"After successfully getting data,m_posterInfo.nPosterSetting[%d]", int(m_posterInfo.nPosterSetting));
        if (m_posterInfo.nPosterSetting <= 0)
            ModuleLogger->LogTrace(kName, u"Now Poster is,m_posterInfo.nPosterSetting[%d]", int(m_posterInfo.nPosterSetting));
        m_posterInfo.bCropMarks = 0;

        VARIANT processed;
        VariantInit(&processed);
        // A job that the property bag marks as already processed (JobProcessed converting to 1) is
        // never tiled, whatever its ticket says.
        if (_propertyBag != nullptr && SUCCEEDED(_propertyBag->GetProperty(u"JobProcessed", &processed))) {
            VARIANT number;
            VariantInit(&number);
            if (SUCCEEDED(VariantChangeType(&number, &processed, 0, VT_I4)) && number.lVal == 1) {
                m_posterInfo.nPosterSetting = 1;
                ModuleLogger->LogTrace(kName, u"Job is processed = %d \n", 1);
            }
            VariantClear(&number);
        }
        VariantClear(&processed);

        // Below 2 there is no grid. Crop marks and overlap are then not read at all.
        if (m_posterInfo.nPosterSetting <= 1) {
            ModuleLogger->LogTrace(kName, u"Error in getting Poster PT");
            m_posterInfo.nPosterSetting = 1;
        } else {
            {
                // The crop mark option is read with the private keywords (TRUE). A failure is
                // logged and leaves the marks off.
                CBXPTHandler handler(ticket, TRUE);
                CComBSTR option;
                HRESULT crop = handler.GetOptionName(u"PagePosterCropMarks", &option);
                if (FAILED(crop)) {
                    ModuleLogger->LogError(kName, u"Error in getting crop mark value.");
                } else {
                    ModuleLogger->LogTrace(kName, u"Crop mark option is [%s]", option.m_str ? option.m_str : u"");
                    m_posterInfo.bCropMarks = option.m_str != nullptr && wcsstr(option, u"On") != nullptr ? 1 : 0;
                }
            }
            // The overlap is a parameter under the private keywords as well. S_FALSE, meaning no
            // such parameter, counts as success and leaves the value null, which is read as 0.
            PosterPTHandler handler(ticket, TRUE);
            CComBSTR value;
            hr = handler.GetParameterInitValue(u"PagePosterOverlap", &value);
            if (FAILED(hr)) {
                ModuleLogger->LogError(kName, u"Error in getting the overlap, return code 0x%08X", hr);
            } else {
                // Micrometres to page units (96 to the inch of 25400 micrometres); what is not a
                // usable length is no overlap.
                const double micrometres = value.m_str ? wcstod(value.m_str, nullptr) : 0.0;
                // Example: 5000 micrometres gives 5000 / 25400 * 96 = 18.9, truncated to 18 units.
                const double units = std::trunc(micrometres / 25400 * 96);
                // NaN, infinite, zero and negative values give 0. Anything above kMaxOverlap is
                // capped at kMaxOverlap.
                m_posterInfo.nOverlap = !std::isfinite(units) || units <= 0 ? 0 : (units > kMaxOverlap ? kMaxOverlap : LONG(units));
            }
        }
        const LONG side = m_posterInfo.nPosterSetting;
        // Grids are always square. Only sides 2 to 4 are kept, giving 4, 9 or 16 tiles.
        m_posterInfo.nXPageCount = m_posterInfo.nYPageCount = (side >= 2 && side <= 4) ? side : 1;
        // Keeps nPosterSetting and the counts in agreement, so an unusable side means no poster.
        if (m_posterInfo.nXPageCount == 1) m_posterInfo.nPosterSetting = 1;
        ModuleLogger->LogTrace(kName, u"m_posterInfo.nXPageCount[%d], m_posterInfo.nYPageCount[%d]", int(m_posterInfo.nXPageCount),
                               int(m_posterInfo.nYPageCount));
    } catch (const CXDException& e) {
        // An exception leaves whatever settings were set before it. The caller does not look at
        // the returned code.
        hr = e.GetHResult();
    } catch (HRESULT caught) {
        hr = caught;
    }
    return LogMethodExit(kName, hr);
}

HRESULT PosterFilter::ProcessPosterPage(IFixedPage* page, IFixedPage* tiles[kMaxTiles], int* count)
{
    constexpr const WCHAR* kName = u"PosterFilter::ProcessPosterPage";
    LogMethodEntry(kName);
    if (count == nullptr || tiles == nullptr) return LogMethodExit(kName, E_POINTER);
    *count = 1;
    if (_writer == nullptr) {
        ModuleLogger->LogError(kName, u"Error, Invalid Parameter");
        return LogMethodExit(kName, E_POINTER);
    }
    if (page == nullptr) {
        ModuleLogger->LogTrace(kName, u"Error, Invalid Parameter");
        return LogMethodExit(kName, E_POINTER);
    }
    // Clamped to 1 through kMaxTiles so that the loops below and the SAX handler never index past
    // the fixed arrays.
    LONG tileCount = m_posterInfo.nXPageCount * m_posterInfo.nYPageCount;
    if (tileCount > kMaxTiles) tileCount = kMaxTiles;
    if (tileCount < 1) tileCount = 1;
    const int n = int(tileCount);
    *count = n;

    IPrintWriteStream* streams[kMaxTiles] = {};
    CComPtr<IPartPrintTicket> pageTicket;
    // A page without a ticket of its own still becomes tiles.
    HRESULT hr = page->GetPrintTicket(&pageTicket);
    if (hr == E_ELEMENT_NOT_FOUND) hr = S_OK;
    CComBSTR sourceName;
    // The page's part name is what the SAX handler resolves relative references against, so that
    // they still name the same parts from tiles at the package root.
    if (SUCCEEDED(hr)) hr = page->GetUri(&sourceName);
    // Stops at the first failure. Tiles made before it stay in tiles[] for the caller to release,
    // and their streams are closed below.
    for (int i = 0; i < n && SUCCEEDED(hr); ++i) {
        try {
            // tileCounter is shared by every filter in the process, whatever thread it runs on.
            hr = NewTilePage(_writer, tileCounter, &tiles[i], &streams[i]);
            if (SUCCEEDED(hr)) {
                ModuleLogger->LogTrace(kName, u"Now it will copy all resources.");
                CResourceCopier copier;
                hr = copier.CopyResources(page, tiles[i]);
                if (SUCCEEDED(hr) && pageTicket != nullptr) {
                    // Each tile carries the original page's ticket, so later filters see the same
                    // page settings.
                    hr = tiles[i]->SetPrintTicket(pageTicket);
                    ModuleLogger->LogTrace(kName, SUCCEEDED(hr) ? u"Original Page PT set in its poster page \n"
                                                                : u"Failed to set original page PT in its poster page \n");
                } else if (SUCCEEDED(hr)) {
                    ModuleLogger->LogTrace(kName, u"No print ticket available at original page level \n");
                }
            }
        } catch (...) {
            ModuleLogger->LogException(kName, u"Error, unhandled exception.");
            hr = E_FAIL;
        }
    }

    if (SUCCEEDED(hr)) {
        try {
            CComPtr<ISAXXMLReader> reader;
            // The markup is parsed only when every tile and its stream exist. Otherwise no tile
            // gets any content.
            hr = reader.CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_ALL);
            if (FAILED(hr)) {
                ModuleLogger->LogError(kName, u"Error in Creating CLSID_SAXXMLReader60 Instance, return code 0x%08X.", hr);
            } else {
                CPosterSaxHandler* handler = new CPosterSaxHandler(streams, m_posterInfo, sourceName.m_str);
                hr = reader->putContentHandler(handler);
                CComPtr<IPrintReadStream> readStream;
                if (SUCCEEDED(hr)) hr = page->GetStream(&readStream);
                if (SUCCEEDED(hr)) hr = streamutils::ParsePrintReadStream(reader, readStream);
                // Detached before the release so that the reader holds no reference to the
                // handler.
                reader->putContentHandler(nullptr);
                handler->Release();
            }
        } catch (const CXDException& e) {
            ModuleLogger->LogException(kName, u"Error, unhandled exception.");
            hr = e.GetHResult();
        } catch (...) {
            ModuleLogger->LogException(kName, u"Error, unhandled exception.");
            hr = E_FAIL;
        }
    }
    // Runs whether or not the parse succeeded, so no tile stream is left open. A close failure
    // becomes the result only when nothing failed before it.
    for (int i = 0; i < n; ++i) {
        if (streams[i] == nullptr) continue;
        HRESULT closed = streams[i]->Close();
        if (SUCCEEDED(hr) && FAILED(closed)) hr = closed;
        streams[i]->Release();
    }
    return LogMethodExit(kName, hr);
}
