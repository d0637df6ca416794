/*
 * An open-addressing hash table with linear probing. It stores each id's low 32 hash bits and puts
 * id + 1 in a slot. Matches are confirmed by the caller's comparison.
 */
#include "host/package/opc/nameindex.h"

#include <stdexcept>

namespace host::package {

namespace {

// At most three quarters of the slots are taken, so probes stay short.
std::size_t SlotsFor(std::size_t count)
{
    // For 13 names, 16 * 3 = 48 is less than 52, so the table doubles to 32 slots.
    std::size_t slots = 16;
    while (slots * 3 < count * 4) slots *= 2;
    return slots;
}

}  // namespace

void NameIndex::Reserve(std::size_t count)
{
    _hashes.reserve(count);
    if (SlotsFor(count) > _slots.size()) Grow(SlotsFor(count));
}

void NameIndex::Grow(std::size_t slots)
{
    // Every id is placed again, because a slot's position depends on the mask and so on the
    // table's size.
    _slots.assign(slots, 0);
    for (std::uint32_t id = 0; id < _hashes.size(); ++id) Place(id);
}

void NameIndex::Place(std::uint32_t id)
{
    const std::size_t mask = _slots.size() - 1;
    std::size_t slot = static_cast<std::size_t>(_hashes[id]) & mask;
    while (_slots[slot] != 0) slot = (slot + 1) & mask;
    _slots[slot] = id + 1;
}

std::uint32_t NameIndex::Insert(std::uint64_t hash)
{
    // Keeps id + 1 within 32 bits and distinct from the 0 that marks a free slot.
    if (_hashes.size() >= UINT32_MAX - 1) throw std::length_error("too many names");
    const auto id = static_cast<std::uint32_t>(_hashes.size());
    _hashes.push_back(static_cast<std::uint32_t>(hash));
    if (SlotsFor(_hashes.size()) > _slots.size()) {
        // Growing places every id, the new one included, so Place is not called again here.
        Grow(SlotsFor(_hashes.size()));
    } else {
        Place(id);
    }
    return id;
}

}  // namespace host::package
