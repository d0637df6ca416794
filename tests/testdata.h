// The shared test data (real XPS packages and print tickets) lives beside the project, in
// ../shared/testdata; a clone of the project on its own has none. Tests that need it start with
// XPSDRV_SKIP_WITHOUT_TESTDATA(), which skips them with one line saying what is missing, so that
// such a clone still builds (test discovery runs every test program) and its tests pass.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testdata {

// A file or folder of the shared test data ("xps/tiny.xps", "printtickets").
inline std::string Path(const std::string& relative) { return std::string(XPSDRV_TESTDATA) + "/" + relative; }

inline bool Present()
{
    std::error_code ignored;
    return std::filesystem::is_directory(XPSDRV_TESTDATA, ignored);
}

// The names of the shared XPS packages ("tiny_450x450_1p.xps"), sorted, for parameterized suites.
// Without the data it is one stand-in name, so that the suite is still made and its one test
// skips with the line below rather than leaving an uninstantiated suite.
inline std::vector<std::string> Packages()
{
    if (!Present()) return {"shared-testdata.xps"};
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(Path("xps"))) {
        if (entry.is_regular_file() && entry.path().extension() == ".xps") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string MissingLine() { return "needs the shared test data, which is not at " XPSDRV_TESTDATA; }

}  // namespace testdata

#define XPSDRV_SKIP_WITHOUT_TESTDATA() \
    if (!::testdata::Present()) GTEST_SKIP() << ::testdata::MissingLine()
