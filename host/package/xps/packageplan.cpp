#include "host/package/xps/packageplan.h"

#include "platform/text/wide.h"

namespace host::package::reading {

std::u16string PackagePlan::StoredName(std::uint32_t part) const
{
    return u"/" + platform::text::FromUtf8(std::string(directory.Parts().Name(part)));
}

std::u16string PackagePlan::NameOf(std::uint32_t part) const
{
    auto spelled = spellings.find(part);
    return spelled != spellings.end() ? spelled->second : StoredName(part);
}

}  // namespace host::package::reading
