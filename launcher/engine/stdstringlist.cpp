/*
 * Orders strings by byte or ignoring ASCII case, per the list's flags.
 */
#include "stdstringlist.h"

int CStdStringList::Compare(const CStdStr& a, const CStdStr& b) const
{
    if (GetFlags() & kSortedListCaseSensitive) return SortedList<CStdStr>::Compare(a, b);
    return CompareStringsNoCase(a.c_str(), b.c_str());
}
