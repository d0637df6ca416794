// HRESULTs in plain words, for the messages of the pipeline host.
#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace host {

// "Operation aborted" for E_ABORT; a generic description for codes the table does not know
// ("Windows error 1234", "Unknown error").
std::string HresultWords(HRESULT hr);

// "0x80004004 Operation aborted".
std::string DescribeHresult(HRESULT hr);

}  // namespace host
