// The logger configuration and the library it names run code inside the print process: they are
// used only when nobody but their owner can change them.
#pragma once

#include <cstddef>
#include <string>

// True when the file exists, is a regular file, is owned by root or by the user this process runs
// as, and neither its group nor other users can write it. Otherwise false, with the reason. Only
// the file's status is looked at, so a FIFO is refused without being opened (an open would wait
// for a writer).
bool IsTrustedFile(const std::string& nativePath, std::string& reason);

// Reads a small trusted file whole. The file is opened without waiting (a FIFO with no writer
// does not hold the caller) and judged on the open descriptor, not on its name, so what is read
// is what was checked: it must be a regular file, trusted as above, of at most `limit` bytes
// (also if it grows while being read). Otherwise false, with the reason and `content` empty;
// `missing` tells a file that does not exist from one that was refused.
bool ReadTrustedFile(const std::string& nativePath, std::size_t limit, std::string& content, std::string& reason,
                     bool* missing = nullptr);
