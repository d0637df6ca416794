// The input's parts that some stage holds, by stored part, so that a resource used by many pages
// is one part object for as long as anyone holds it. The table knows a part without keeping it
// alive: it forgets the part when its last reference goes, and a later page then gets a new
// object of the same name and content. Memory thus follows the parts in flight, not the job.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/com/comptr.h"
#include "platform/pipeline/part.h"

namespace host::package::reading {

class LiveParts final : public platform::pipeline::PartReleaseWatcher, public std::enable_shared_from_this<LiveParts> {
public:
    // The part alive for `index`, with a reference of the caller's; otherwise the one that `make`
    // makes, entered for `index`. Safe from any thread.
    HRESULT FindOrMake(std::uint32_t index, const std::function<HRESULT(CComPtr<platform::pipeline::Part>&)>& make,
                       CComPtr<platform::pipeline::Part>& part);

    // The part alive for `index`, with a reference of the caller's; null when there is none.
    void Find(std::uint32_t index, CComPtr<platform::pipeline::Part>& part);

    void PartReleased(platform::pipeline::Part& part, std::size_t index) override;

private:
    // Recursive: a part released while one is made (by whatever `make` does) is forgotten at once.
    std::recursive_mutex _lock;
    std::unordered_map<std::uint32_t, platform::pipeline::Part*> _parts;
};

}  // namespace host::package::reading
