// A filter that reads the previous stage's parts: the part reader and the read loop, which hands
// every part to the handler of its kind and ends at the first failure or shutdown request.
#pragma once

#include "xfbasefilter.h"

class XFReadPackageFilter : public XFBaseFilter {
public:
    explicit XFReadPackageFilter(IXFFactory* factory);
    ~XFReadPackageFilter() override;

    void CleanUp() override;
    HRESULT InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                             IPrintPipelineManagerControl* managerControl) override;
    // The read loop: runs the whole job on the calling thread.
    HRESULT StartOperation() override;

    virtual HRESULT PreProcess() = 0;
    // A part that is none of the four kinds below.
    virtual HRESULT ProcessDocumentPart(IUnknown* part) = 0;
    virtual HRESULT ProcessDocumentPart(IFixedPage* page) = 0;
    virtual HRESULT ProcessDocumentPart(IFixedDocument* document) = 0;
    virtual HRESULT ProcessDocumentPart(IFixedDocumentSequence* sequence) = 0;
    virtual HRESULT ProcessDocumentPart(IXpsDocument* document) = 0;
    virtual HRESULT PostProcess() = 0;

protected:
    IXpsDocumentProvider* Reader() const;

private:
    // A failed result is thrown as it is; after a shutdown request, E_ABORT.
    void CheckStep(HRESULT hr) const;
    // Hands the part to the handler of the first kind it answers.
    HRESULT Dispatch(IUnknown* part);

    IXpsDocumentProvider* _reader = nullptr;
};
