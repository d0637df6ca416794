// The shared test data (real XPS packages and print tickets) lives beside the project, in
// ../shared/testdata; a clone of the project on its own has none. Tests that need it start with
// XPSDRV_SKIP_WITHOUT_TESTDATA(), which skips them with one line saying what is missing, so that
// such a clone still builds (test discovery runs every test program) and its tests pass.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testdata {

// A file or folder of the shared test data ("xps/tiny.xps", "printtickets").
inline std::string Path(const std::string& relative) { return std::string(XPSDRV_TESTDATA) + "/" + relative; }

inline bool Present()
{
    std::error_code ignored;
    return std::filesystem::is_directory(XPSDRV_TESTDATA, ignored);
}

inline std::string MissingLine() { return "needs the shared test data, which is not at " XPSDRV_TESTDATA; }

}  // namespace testdata

#define XPSDRV_SKIP_WITHOUT_TESTDATA() \
    if (!::testdata::Present()) GTEST_SKIP() << ::testdata::MissingLine()
