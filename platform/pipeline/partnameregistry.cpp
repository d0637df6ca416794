#include "platform/pipeline/partnameregistry.h"

#include "platform/pipeline/partname.h"

namespace platform::pipeline {

bool PartNameRegistry::Reserve(std::u16string_view absoluteName)
{
    std::u16string key = PartNameKey(absoluteName);
    std::lock_guard guard(_lock);
    return _keys.insert(std::move(key)).second;
}

bool PartNameRegistry::Contains(std::u16string_view absoluteName) const
{
    std::u16string key = PartNameKey(absoluteName);
    std::lock_guard guard(_lock);
    return _keys.count(key) != 0;
}

std::size_t PartNameRegistry::Count() const
{
    std::lock_guard guard(_lock);
    return _keys.size();
}

}  // namespace platform::pipeline
