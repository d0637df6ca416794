// Namespace URIs and element names that the provider reads in tickets.
#pragma once

namespace platform::printticket {
inline constexpr const char* kFrameworkNamespace = "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
inline constexpr const char* kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char* kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
}  // namespace platform::printticket
