// Expansion of %NAME% references from the loaded language strings, followed by $NAME$ system
// variables.
#pragma once

#include <cstddef>

#include "stdstr.h"

// Answers the value of a name, empty when the name is unknown. The value is inserted as it is
// answered, never scanned again, so a resolver answers values that are already expanded.
class Resolver {
public:
    virtual ~Resolver() = default;
    // The default answers NlsFile::GetString(name), which expands the string it reads.
    virtual CStdStr Lookup(const CStdStr& name);
};

// A reference to a name that is being expanded already (a name that refers to itself, directly
// or through others) stays as written. How deep references may lead through values that refer to
// other names; a reference met deeper stays as written too.
constexpr int kMaxExpansionDepth = 10;
// What one expansion may insert, with every expansion nested in it: this many characters, and
// this many times the characters of the text and of the values scanned. A reference that would
// insert more stays as written, so names that refer to one another many times over cannot make
// the output grow exponentially. Each name is looked up once per expansion.
constexpr std::size_t kExpansionAllowance = std::size_t{1} << 20;
constexpr std::size_t kExpansionGrowth = 16;

// References are taken in the order of the text: a "%" and the next "%" enclose a name; a known
// name is replaced by its value, an unknown one stays as written, and the scan goes on after the
// closing "%". Then every $NAME$ of the text itself (not of the inserted values) is replaced.
CStdStr ExpandStringWithResolver(const CStdStr& text, Resolver& resolver);
CStdStr ExpandString(const CStdStr& text);

// False for a placeholder enclosed in "#" ("#DEFAULT#", "##"); true otherwise.
bool IsNotHashPlaceholder(const CStdStr& text);
