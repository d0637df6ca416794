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
// What one expansion may produce, with every expansion nested in it: this many characters, and
// this many times the characters of the text and of the values it reads. Every character counts,
// at every level, whether or not a value is kept in the end. A reference that would insert more
// stays as written, so names that refer to one another many times over cost work in proportion
// to what they say, not to what they could grow to. Each name (%NAME% and $NAME$) is looked up
// once per expansion.
constexpr std::size_t kExpansionAllowance = std::size_t{64} << 10;
constexpr std::size_t kExpansionGrowth = 2;
// How many names one expansion may look up: far more than a text of the media names, directly
// and through the values it leads to. Names met later stay as written, so a resolver that keeps
// answering new names cannot keep an expansion going.
constexpr std::size_t kMaxExpansionLookups = 1000;

// The work of one expansion with every expansion nested in it: names looked up through the
// resolver, system variables asked for ($NAME$, whose names ignore case), characters of the text
// and values read, and characters produced at every level.
struct ExpansionWork {
    std::size_t lookups = 0;
    std::size_t variables = 0;
    std::size_t read = 0;
    std::size_t produced = 0;
};
// The work of the calling thread's last finished expansion (the outermost call).
ExpansionWork LastExpansionWork();

// References are taken in the order of the text: a "%" and the next "%" enclose a name; a known
// name is replaced by its value, an unknown one stays as written, and the scan goes on after the
// closing "%". Then every $NAME$ of the text itself (not of the inserted values) is replaced.
CStdStr ExpandStringWithResolver(const CStdStr& text, Resolver& resolver);
CStdStr ExpandString(const CStdStr& text);

// False for a placeholder enclosed in "#" ("#DEFAULT#", "##"); true otherwise.
bool IsNotHashPlaceholder(const CStdStr& text);
