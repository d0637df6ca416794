#include "fontkey.h"

#include "platform/pipeline/fontrestriction.h"

namespace {

constexpr ULONGLONG kObfuscatedLength = 32;

}  // namespace

FontRekeyer::FontRekeyer(const WCHAR* oldName, const WCHAR* newName)
{
    platform::pipeline::FontObfuscationKey oldKey{};
    platform::pipeline::FontObfuscationKey newKey{};
    if (oldName == nullptr || newName == nullptr) return;
    if (!platform::pipeline::FontObfuscationKeyFromName(oldName, oldKey) ||
        !platform::pipeline::FontObfuscationKeyFromName(newName, newKey)) {
        return;
    }
    // (b ^ old) ^ (old ^ new) equals b ^ new, so one pass with the combined mask swaps the keys
    // without first recovering the plain bytes.
    for (std::size_t i = 0; i < _mask.size(); ++i) _mask[i] = oldKey[i] ^ newKey[i];
    _active = true;
}

void FontRekeyer::Apply(BYTE* bytes, ULONG count, ULONGLONG offset) const
{
    if (!_active) return;
    // Only content offsets below 32 change, and the mask repeats every 16 bytes. With offset 30
    // and count 10, only bytes 0 and 1 change, with mask bytes 14 and 15.
    for (ULONG i = 0; i < count && offset + i < kObfuscatedLength; ++i) bytes[i] ^= _mask[(offset + i) % _mask.size()];
}
