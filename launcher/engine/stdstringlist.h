// The sorted list of strings: case-insensitive unless built with kSortedListCaseSensitive.
#pragma once

#include "sortedlist.h"
#include "stdstr.h"

class CStdStringList : public SortedList<CStdStr> {
public:
    explicit CStdStringList(unsigned flags = 0) : SortedList<CStdStr>(flags) {}

    int Compare(const CStdStr& a, const CStdStr& b) const override;
};
