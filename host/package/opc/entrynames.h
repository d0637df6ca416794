// The names of the output package's entries (its parts, their relationships parts and the
// package's own bookkeeping), looked up as a reader of the package matches them (percent-escapes
// decoded, ASCII letters folded), so that each name is written once. A written entry's name is read back from the archive's directory when a lookup needs it,
// so the table holds about 30 bytes an entry rather than the names themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/package/opc/nameindex.h"
#include "platform/com/hresult.h"

namespace host::package {

class ZipWriter;

class EntryNames {
public:
    enum class Role : std::uint8_t {
        Part,
        Relationships,  // of a part
        Bookkeeping,    // the package relationships, the content types
    };

    explicit EntryNames(const ZipWriter& archive) : _archive(archive) {}

    // The entry named `name` (as stored, without a leading "/"), if any; a failure when a name
    // could not be read back.
    HRESULT Find(std::string_view name, std::optional<std::uint32_t>& id) const;
    // The same by a name's key (LookupKey) and its KeyHash.
    HRESULT FindKey(std::string_view key, std::uint64_t hash, std::optional<std::uint32_t>& id) const;
    // Enters a new name, not written yet; its id.
    std::uint32_t Add(std::string_view name, Role role);
    // The name's entry is now the archive's `index`th: its name is read from there.
    void Written(std::uint32_t id, std::size_t index);

    Role RoleOf(std::uint32_t id) const { return static_cast<Role>(_records[id] & kRoleMask); }
    HRESULT Name(std::uint32_t id, std::string& name) const;

private:
    // A record is the archive's index of the name's entry, shifted past the role.
    static constexpr std::uint32_t kRoleBits = 2;
    static constexpr std::uint32_t kRoleMask = (1u << kRoleBits) - 1;
    static constexpr std::uint32_t kUnwritten = UINT32_MAX >> kRoleBits;
    static std::uint32_t EntryOf(std::uint32_t record) { return record >> kRoleBits; }

    const ZipWriter& _archive;
    NameIndex _index;
    std::vector<std::uint32_t> _records;
    std::unordered_map<std::uint32_t, std::string> _unwritten;  // names not in the archive yet
};

}  // namespace host::package
