// The run-time class name of an object, as the framework's log lines and traces show it.
#pragma once

#include <string>
#include <typeinfo>

// "PrintTicketValidationFilter" rather than the compiler's mangled form.
std::string XFClassName(const std::type_info& type);
std::u16string XFWideClassName(const std::type_info& type);
