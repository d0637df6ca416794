#include "platform/pipeline/partnameregistry.h"

#include "platform/pipeline/partname.h"

namespace platform::pipeline {

bool PartNameRegistry::IsReservedElsewhere(std::u16string_view absoluteName) const
{
    for (const std::shared_ptr<const ReservedNames>& names : _reserved) {
        if (names->Contains(absoluteName)) return true;
    }
    return false;
}

bool PartNameRegistry::Reserve(std::u16string_view absoluteName)
{
    std::u16string key = PartNameKey(absoluteName);
    std::lock_guard guard(_lock);
    if (IsReservedElsewhere(absoluteName)) return false;
    return _keys.insert(std::move(key)).second;
}

bool PartNameRegistry::Contains(std::u16string_view absoluteName) const
{
    std::u16string key = PartNameKey(absoluteName);
    std::lock_guard guard(_lock);
    return _keys.count(key) != 0 || IsReservedElsewhere(absoluteName);
}

void PartNameRegistry::AddReserved(std::shared_ptr<const ReservedNames> names)
{
    if (!names) return;
    std::lock_guard guard(_lock);
    _reserved.push_back(std::move(names));
}

std::size_t PartNameRegistry::Count() const
{
    std::lock_guard guard(_lock);
    return _keys.size();
}

}  // namespace platform::pipeline
