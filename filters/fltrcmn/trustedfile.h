// The logger configuration and the library it names run code inside the print process: they are
// used only when nobody but their owner can change them.
#pragma once

#include <string>

// True when the file exists, is owned by root or by the user this process runs as, and neither
// its group nor other users can write it. Otherwise false, with the reason.
bool IsTrustedFile(const std::string& nativePath, std::string& reason);
