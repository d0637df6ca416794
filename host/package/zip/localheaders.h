// A check that every entry of a ZIP archive starts where its directory says: a local header with
// its signature, compression method and name as the central directory has them. libzip reads an
// entry's data from the directory's offset without looking at the header's signature or name, so
// an archive whose local headers were damaged would otherwise pass for sound.
#pragma once

#include <string>

#include "host/package/packageerror.h"

namespace host::package::reading {

HRESULT CheckLocalHeaders(const std::string& path, PackageError& error);

}  // namespace host::package::reading
