/*
 * Creates the part for a blank pad page and retries with a new name for as long as the writer
 * reports that the name already exists. The counter advances on every attempt, including failed
 * ones.
 */
#include "padpagepart.h"

#include "heapwstring.h"
#include "methodlog.h"

HRESULT NewPadPagePart(IXpsDocumentConsumer* writer, LONG& counter, const WCHAR* traceName, IFixedPage** page, IPrintWriteStream** stream)
{
    if (writer == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    do {
        CHeapWString uri;
        uri.Format(u"/Pad_page_%u_%ld.xaml", GetTickCount(), counter++);
        ModuleLogger->LogTrace(traceName, u" The URI created for the new Page: %s \n", uri.GetString());
        hr = writer->GetNewEmptyPart(uri, IID_IFixedPage, reinterpret_cast<IUnknown**>(page), stream);
    } while (hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    return hr;
}
