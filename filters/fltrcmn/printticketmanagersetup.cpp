/*
 * Reads the user's default ticket and the printer name from the pipeline's property bag and checks
 * their VARIANT types. It turns the ticket's stream factory into a read stream and passes it, the
 * name and the bag to PrintTicketManager::Initialise.
 */
#include "printticketmanagersetup.h"

#include <atlbase.h>

#include "checkhresult.h"

namespace {

// Two VARIANTs cleared on every path.
struct BagValues {
    BagValues()
    {
        VariantInit(&userTicket);
        VariantInit(&printerName);
    }
    ~BagValues()
    {
        VariantClear(&userTicket);
        VariantClear(&printerName);
    }
    VARIANT userTicket;
    VARIANT printerName;
};

}  // namespace

void InitialisePrintTicketManagerFromBag(PrintTicketManager& manager, IPrintPipelinePropertyBag* bag)
{
    if (bag == nullptr) throw HRESULT(E_PENDING);
    // Its destructor clears both VARIANTs, including when a later check throws.
    BagValues values;
    CheckHRESULT check;
    check = bag->GetProperty(platform::pipeline::kPerUserPrintTicketProperty, &values.userTicket);
    check = bag->GetProperty(platform::pipeline::kPrinterNameProperty, &values.printerName);
    // Values of another type than the pipeline publishes are refused rather than misread.
    if ((values.userTicket.vt != VT_UNKNOWN && values.userTicket.vt != VT_DISPATCH) || values.userTicket.punkVal == nullptr)
        throw HRESULT(E_INVALIDARG);
    if (values.printerName.vt != VT_BSTR) throw HRESULT(E_INVALIDARG);
    CComPtr<IPrintReadStreamFactory> factory;
    // A VT_DISPATCH value is read through punkVal too: the union shares the pointer, and IDispatch
    // derives from IUnknown.
    check = values.userTicket.punkVal->QueryInterface(IID_IPrintReadStreamFactory, reinterpret_cast<void**>(&factory));
    CComPtr<IPrintReadStream> stream;
    check = factory->GetStream(&stream);
    check = manager.Initialise(stream, values.printerName.bstrVal, bag);
}
