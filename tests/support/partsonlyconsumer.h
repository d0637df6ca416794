// A stage's writer for tests that look only at the parts it is asked to create: every send is
// refused as not expected, and closing it succeeds. `Base` gives IUnknown (the interface itself,
// whose three operations the double then writes, or a reference-counted pp::ComObject of it).
#pragma once

#include <filterpipeline.h>

namespace testsupport {

template <typename Base = IXpsDocumentConsumer>
class PartsOnlyConsumer : public Base {
public:
    HRESULT SendXpsUnknown(IUnknown*) override { return E_NOTIMPL; }
    HRESULT SendXpsDocument(IXpsDocument*) override { return E_NOTIMPL; }
    HRESULT SendFixedDocumentSequence(IFixedDocumentSequence*) override { return E_NOTIMPL; }
    HRESULT SendFixedDocument(IFixedDocument*) override { return E_NOTIMPL; }
    HRESULT SendFixedPage(IFixedPage*) override { return E_NOTIMPL; }
    HRESULT CloseSender() override { return S_OK; }
};

}  // namespace testsupport
