// The index of a package's names by a hash of their keys: names that a package chose to share a
// hash it could know still cost each lookup one comparison, and the hash made in pieces (a name's
// folders, as it is read) is the hash of the whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/package/opc/nameindex.h"
#include "tests/support/fnvcollidingnames.h"

namespace host::package {
namespace {

// How many times the index compared a name with the one it looks up, for every name looked up
// once in an index of them all.
std::size_t ComparisonsToFindEach(const std::vector<std::string>& names)
{
    NameIndex index;
    for (const std::string& name : names) index.Insert(KeyHash::Of(name));
    std::size_t comparisons = 0;
    for (const std::string& name : names) {
        const std::optional<std::uint32_t> found = index.Find(KeyHash::Of(name), [&](std::uint32_t id) {
            ++comparisons;
            return names[id] == name;
        });
        EXPECT_TRUE(found.has_value()) << name;
    }
    return comparisons;
}

TEST(NameIndex, NamesMadeToShareAKnownHashCostOneComparisonEach)
{
    const struct {
        const char* shape;
        std::string prefix, suffix;
    } cases[] = {
        {"at the package's root", "", ""},
        {"with an extension", "", ".png"},
        {"in a folder", "documents/1/resources/", ".odttf"},
        {"as folders of one part", "", "/1.fpage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        std::vector<std::string> names = testsupport::FnvCollidingNames(10, c.prefix);
        for (std::string& name : names) name += c.suffix;
        ASSERT_EQ(names.size(), 1024u);
        // The names do share FNV-1a's low half, which a table of 32-bit hashes compares.
        for (const std::string& name : names) ASSERT_EQ(testsupport::FnvLowHalfOf(name), testsupport::FnvLowHalfOf(names[0])) << name;
        // One comparison each, and a few more for hashes that meet by chance; FNV-1a compared
        // every name with half of the others (over 500,000 comparisons).
        EXPECT_LE(ComparisonsToFindEach(names), names.size() + 16);
    }
}

TEST(NameIndex, FoldersHashedAsTheNameIsReadHashAsTheWholeFolder)
{
    // Around the hash's 8-byte words: folders that end just before, on and after a word's end.
    const std::string keys[] = {"a/b", "abcdefg/h", "abcdefgh/i", "abcdefghi/j", "a/bcdefghijklmno/pqrstuvwxyz0123/x.bin",
                                "documents/1/pages/_rels/1.fpage.rels", std::string(64, 'd') + "/" + std::string(7, 'e') + "/f"};
    for (const std::string& key : keys) {
        std::vector<std::string> folders;
        ForEachFolderKey(key, [&](std::string_view folder, std::uint64_t hash) {
            EXPECT_EQ(hash, KeyHash::Of(folder)) << key << ": " << folder;
            folders.emplace_back(folder);
            return true;
        });
        std::vector<std::string> expected;
        for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) expected.push_back(key.substr(0, slash));
        EXPECT_EQ(folders, expected) << key;
    }
}

}  // namespace
}  // namespace host::package
