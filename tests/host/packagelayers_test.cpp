// The package code's layers use only those before them: package/ (what they share), zip/, opc/,
// xps/, then the host itself. Read from the sources beside this test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// The layer of a path under host/ ("package/opc/pieces.h" is "opc"), by its rank.
int LayerOf(const std::string& underHost)
{
    static const std::map<std::string, int> kRanks = {{"zip", 1}, {"opc", 2}, {"xps", 3}};
    if (!underHost.starts_with("package/")) return 4;
    const std::string rest = underHost.substr(8);
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return 0;
    auto found = kRanks.find(rest.substr(0, slash));
    return found == kRanks.end() ? 4 : found->second;
}

TEST(PackageLayersTest, EachLayerIncludesOnlyThoseBeforeIt)
{
    const fs::path host = fs::path(__FILE__).parent_path().parent_path().parent_path() / "host";
    if (!fs::is_directory(host / "package")) GTEST_SKIP() << "the sources are not at " << host;
    const std::regex include(R"(#include "host/([^"]+)\")");
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(host / "package")) {
        if (!entry.is_regular_file()) continue;
        const std::string file = fs::relative(entry.path(), host).string();
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator match(text.begin(), text.end(), include), end; match != end; ++match) {
            const std::string included = (*match)[1].str();
            EXPECT_LE(LayerOf(included), LayerOf(file)) << file << " includes host/" << included;
        }
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
