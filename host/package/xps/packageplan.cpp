/*
 * Names a stored part in the job: NameOf prefers the spelling recorded in spellings, when the
 * first reference to the part spelled it differently, and otherwise falls back to the stored name.
 */
#include "host/package/xps/packageplan.h"

#include "host/package/opc/partnames.h"

namespace host::package::reading {

std::u16string PackagePlan::StoredName(std::uint32_t part) const
{
    return PartNameOfStored(directory.Parts().Name(part));
}

std::u16string PackagePlan::NameOf(std::uint32_t part) const
{
    auto spelled = spellings.find(part);
    return spelled != spellings.end() ? spelled->second : StoredName(part);
}

}  // namespace host::package::reading
