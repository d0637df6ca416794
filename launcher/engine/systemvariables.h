// $NAME$ system variables: facts of the running system (folders, language, OS, names, processor,
// memory, disk space, date) inserted into texts.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/com/hresult.h"
#include "stdstr.h"

// The value of one variable (names ignore case); empty for an unknown name or a missing fact.
CStdStr GetSystemVariable(const CStdStr& name);
// Replaces each "$NAME$" pair; an empty or unknown name removes the pair, a lone "$" stays, and an
// inserted value is never scanned again.
CStdStr ExpandSystemVariables(const CStdStr& text);
// As ExpandSystemVariables, with only the dollar signs at `dollars` (positions in the text,
// ascending) taken as pair ends, so that values inserted into the text earlier are left alone, and
// each name's value answered by `variable`.
CStdStr ExpandSystemVariablesAt(const CStdStr& text, const std::vector<std::size_t>& dollars,
                                const std::function<CStdStr(const CStdStr&)>& variable);

// The product's own language number of a Windows language id; 0 for ids it does not list.
int MakerLanguageCode(DWORD languageId);
// The first processor's maximum clock; -1 while the management service cannot be reached.
int GetCpuMHz();
int GetTotalMemoryMB();
// Free space available to the caller on the folder's volume; 0 when it cannot be read.
int GetFreeDiskSpaceMB(const CStdStr& folder);
// Forgets the processor clock and memory size found so far (both are kept once known).
void ForgetCachedSystemFacts();
