// The debug trace of the framework code that has no logger of its own (the factory, the
// creators, the root object, and the base class before its logger exists). Silent unless the
// build defines XF_DEBUG_TRACE, which sends it to standard error.
#pragma once

#include <cstdarg>
#include <cstdio>

inline void XFDebugTrace([[maybe_unused]] const char* function, [[maybe_unused]] const char* format, ...)
{
#ifdef XF_DEBUG_TRACE
    std::fprintf(stderr, "%s: ", function);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
#endif
}
