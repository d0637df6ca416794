// Obfuscated fonts (".odttf") are keyed by their own part name: the first 32 bytes are XORed with
// the GUID that names the part. A font sent again under a new GUID name must be keyed again.
#pragma once

#include <windows.h>

#include <array>

class FontRekeyer {
public:
    // Re-keys from the font named oldName to the one named newName. When either name is not a
    // GUID name, the bytes pass unchanged (Active() is false).
    FontRekeyer(const WCHAR* oldName, const WCHAR* newName);

    bool Active() const { return _active; }
    // Re-keys the bytes of a block that starts at offset of the font's content.
    void Apply(BYTE* bytes, ULONG count, ULONGLONG offset) const;

private:
    bool _active = false;
    std::array<BYTE, 16> _mask{};
};
