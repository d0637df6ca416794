// The page order filter's ticket readers: page order, pages per sheet and two-sided printing
// (PageOrderPTHandler), and the binding features (BindingPTHandler). Both read the public
// keywords namespace.
#pragma once

#include "bxpthandler.h"

namespace XDPrintSchema::Binding {
enum BindOption : LONG { Fold = 0, None = 1 };
}

// The binding settings of a ticket.
struct BindingData {
    LONG featureIndex = -1;  // 0 "JobBindAllDocuments", 1 "DocumentBinding"
    LONG bindOption = -1;    // XDPrintSchema::Binding::Fold or None
    LONG gutter = 0;         // "BindingGutter", 0 when it cannot be read
};

class PageOrderPTHandler : public CBXPTHandler {
public:
    explicit PageOrderPTHandler(IXMLDOMDocument2* ticket);
    ~PageOrderPTHandler() override;
};

class BindingPTHandler : public CBXPTHandler {
public:
    explicit BindingPTHandler(IXMLDOMDocument2* ticket);
    ~BindingPTHandler() override;

    // The first binding feature that the ticket has, its option and gutter. E_ELEMENT_NOT_FOUND
    // when it has neither; E_FAIL for an option other than "Fold" or "None".
    HRESULT GetData(BindingData* data);
};
