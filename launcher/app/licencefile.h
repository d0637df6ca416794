// The licence file as the licence screen reads it: in the language's code page, or UTF-16 after a
// byte-order mark, line by line as text files are read (a carriage return before a line feed and
// what follows a NUL in its line are dropped). Only the start of a file of any size is read: the
// screen shows no more than a few megabytes' worth.
#pragma once

#include "stdstr.h"

#include <cstddef>
#include <string>

struct LicenceFileText {
  std::u16string text;  // the lines, each ended by a line feed but the last
  bool read = false;    // false when the file could not be opened
  bool more = false;    // the file goes on past what was read
};

// The first `maxBytes` bytes of the file at `path` (Windows form), decoded with `codePage` (the
// system's ANSI code page when the converter does not know it). When the file goes on, the last
// line read, which may be cut in the middle of a character, is dropped unless it is the only one.
LicenceFileText ReadLicenceFile(const CStdStr& path, unsigned codePage, std::size_t maxBytes);
