/*
 * Creates one tile page part under a generated name, and asks again with a fresh counter value
 * whenever the writer reports that the name is taken.
 */
#include "tilepage.h"

#include "heapwstring.h"
#include "methodlog.h"

HRESULT NewTilePage(IXpsDocumentConsumer* writer, std::atomic<LONG>& counter, IFixedPage** tile, IPrintWriteStream** stream)
{
    if (writer == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    do {
        CHeapWString name;
        // fetch_add returns the value from before the increment, so concurrent callers never get
        // the same n.
        name.Format(u"/custom_page_%u_%d.xaml", GetTickCount(), int(counter.fetch_add(1)));
        ModuleLogger->LogTrace(u"PosterFilter::ProcessPosterPage", u"After creating new page [%s], Now it will Get New Part", name.GetString());
        hr = writer->GetNewEmptyPart(name, IID_IFixedPage, reinterpret_cast<IUnknown**>(tile), stream);
    } while (hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    return hr;
}
