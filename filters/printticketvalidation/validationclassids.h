// Class ids of the validation filter's own classes. The filter's id is the one the pipeline asks
// the plug-in for.
#pragma once

#include <objbase.h>

DEFINE_CLSID(PrintTicketValidationFilter, "35D44781-5122-4AE3-84D9-E91EF8A5ACDD");
DEFINE_CLSID(JobTicketSchema, "9F520B79-23CE-4B38-ADAF-EDC341BFB07D");
DEFINE_CLSID(DocumentTicketSchema, "70F3B6CC-EA55-42F8-8094-E0A52E7F191C");
DEFINE_CLSID(PageTicketSchema, "173028C7-AA45-4599-9F61-0BA83360AB1A");
