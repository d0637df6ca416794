// The licence text that the licence screen shows: the licence file's lines, long lines broken,
// and no more of it than the text control lays out in about a second. A licence that goes on
// past that ends with a line that says so and names the file, and the debug log records the cut.
// The language files have no text for that line, so it is in English.
#pragma once

#include "licencebudget.h"
#include "stdstr.h"

#include <cstddef>
#include <string>

struct LicenceFileText;

// The line that ends a licence shown in part.
std::u16string LicenceGoesOnLine(const CStdStr& path);

// What the screen shows of the file's text read from `path`, within `budget`.
std::u16string LicenceScreenText(const LicenceFileText& file, const CStdStr& path,
                                 std::size_t budget = kLicenceLayoutBudget);

// The licence file `path` read in the code page of `language`, as the screen shows it; empty when
// it cannot be read.
std::u16string LicenceScreenText(const CStdStr& path, const CStdStr& language);
