// Plans the print job of an XPS package: opens the ZIP, assembles interleaved parts, reads the
// content types and every relationships part, follows the fixed document sequence to its
// documents and pages, and decides what each stored part becomes in the job. Everything that can
// be wrong with the package's structure is found here, at once; but no part object is made, and
// content is left in the package, to be read when a stage reads it.
#pragma once

#include <string>

#include "host/package/xps/packageplan.h"

namespace host::package::reading {

HRESULT PlanPackage(const std::string& path, PackagePlan& plan, PackageError& error);

}  // namespace host::package::reading
