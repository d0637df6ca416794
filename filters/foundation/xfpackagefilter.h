// A filter that reads and writes parts: the part writer and default handlers that pass every part
// on unchanged, setting the tickets of sequences, documents and pages in the print-ticket manager
// first.
#pragma once

#include "xfreadpackagefilter.h"

class XFPackageFilter : public XFReadPackageFilter {
public:
    explicit XFPackageFilter(IXFFactory* factory);
    ~XFPackageFilter() override;

    // Closes the output and lets go of the writer, then what the read base holds.
    void CleanUp() override;
    HRESULT InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                             IPrintPipelineManagerControl* managerControl) override;
    HRESULT PreProcess() override;
    HRESULT ProcessDocumentPart(IUnknown* part) override;
    HRESULT ProcessDocumentPart(IFixedPage* page) override;
    HRESULT ProcessDocumentPart(IFixedDocument* document) override;
    HRESULT ProcessDocumentPart(IFixedDocumentSequence* sequence) override;
    HRESULT ProcessDocumentPart(IXpsDocument* document) override;
    HRESULT PostProcess() override;

protected:
    IXpsDocumentConsumer* Writer() const;

private:
    template <typename Part>
    HRESULT PassOn(const WCHAR* entryText, Part* part, HRESULT (IXpsDocumentConsumer::*send)(Part*));

    IXpsDocumentConsumer* _writer = nullptr;
};
