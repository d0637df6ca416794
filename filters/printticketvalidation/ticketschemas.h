// The ticket schemas of the three scopes: each stops a ticket that initialises the page copy
// count, with its scope's wording.
#pragma once

#include "baseprintticketschema.h"

class JobTicketSchema : public BasePrintTicketSchema {
public:
    using BasePrintTicketSchema::BasePrintTicketSchema;
    ~JobTicketSchema() override = default;
    HRESULT ValidateStartElement() override;
    HRESULT ValidateEndElement() override { return S_OK; }
};

class DocumentTicketSchema : public BasePrintTicketSchema {
public:
    using BasePrintTicketSchema::BasePrintTicketSchema;
    ~DocumentTicketSchema() override = default;
    HRESULT ValidateStartElement() override;
    HRESULT ValidateEndElement() override { return S_OK; }
};

class PageTicketSchema : public BasePrintTicketSchema {
public:
    using BasePrintTicketSchema::BasePrintTicketSchema;
    ~PageTicketSchema() override = default;
    HRESULT ValidateStartElement() override;
    HRESULT ValidateEndElement() override { return S_OK; }
};
