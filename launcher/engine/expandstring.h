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
    // The value of a $NAME$ system variable in the code page of the texts this resolver expands:
    // by default the language strings' (NlsFile::TextCodePage), recoded from the system's.
    virtual CStdStr Variable(const CStdStr& name);
};

// A name's value is the same wherever it is referred to and whatever was expanded before it:
// references between names that lead back to each other (a cycle: a name that refers to itself,
// directly or through others) stay as written, so with A=a%B%, B=b%C% and C=c%A% the text
// "[%C%]" is "[c%A%]" and "[%B%][%C%]" is "[b%C%][c%A%]". Each name (%NAME% and $NAME$) is looked
// up once per expansion and its expanded value kept, so the work is in proportion to what is
// produced.
//
// Two ceilings, far beyond any text of the media, guard against hostile files; where one stops
// an expansion a debug-log record says where. References may lead this deep through values that
// refer to other names (each level is a nested call; the bound keeps the stack small); a
// reference met deeper stays as written, in the value of each name on the way there as it was
// first met.
constexpr int kMaxExpansionDepth = 100;
// What one expansion may produce, counting each level's result once as it is built: a reference
// whose value would take it past this stays as written, and so does every later one.
constexpr std::size_t kExpansionCeiling = std::size_t{8} << 20;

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
// A text in the system's ANSI code page (a folder) expanded: language strings are inserted
// recoded into it from their own code page, system variables as they are.
CStdStr ExpandAnsiText(const CStdStr& text);
// The value of `name` whose text the resolver has: `value` expanded as a reference to the name
// would insert it, so that a name read by itself reads as it does inside a text (a reference
// back to it stays as written). Within the name's own lookup, its text expanded.
CStdStr ExpandNamedValue(const CStdStr& name, const CStdStr& value, Resolver& resolver);

// False for a placeholder enclosed in "#" ("#DEFAULT#", "##"); true otherwise.
bool IsNotHashPlaceholder(const CStdStr& text);
