/*
 * Turns a type's mangled name into a readable one with the ABI demangler, and converts it to
 * UTF-16 for log lines.
 */
#include "xfclassname.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/text/wide.h"

std::string XFClassName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                          &std::free);
    // On a nonzero status or a null result, the mangled name is returned as it is.
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

std::u16string XFWideClassName(const std::type_info& type) { return platform::text::FromUtf8(XFClassName(type)); }
