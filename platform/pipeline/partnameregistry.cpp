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

bool PartNameRegistry::IsTaken(std::u16string_view absoluteName) const
{
    return _keys.count(PartNameKey(absoluteName)) != 0 || IsReservedElsewhere(absoluteName);
}

bool PartNameRegistry::Reserve(std::u16string_view absoluteName)
{
    std::u16string key = PartNameKey(absoluteName);
    std::lock_guard guard(_lock);
    if (IsReservedElsewhere(absoluteName)) return false;
    if (_companions) {
        for (const std::u16string& companion : _companions(absoluteName)) {
            if (IsTaken(companion)) return false;
        }
    }
    return _keys.insert(std::move(key)).second;
}

bool PartNameRegistry::Contains(std::u16string_view absoluteName) const
{
    std::lock_guard guard(_lock);
    return IsTaken(absoluteName);
}

void PartNameRegistry::AddReserved(std::shared_ptr<const ReservedNames> names)
{
    if (!names) return;
    std::lock_guard guard(_lock);
    _reserved.push_back(std::move(names));
}

void PartNameRegistry::SetCompanions(CompanionNames companions)
{
    std::lock_guard guard(_lock);
    _companions = std::move(companions);
}

std::size_t PartNameRegistry::Count() const
{
    std::lock_guard guard(_lock);
    return _keys.size();
}

}  // namespace platform::pipeline
