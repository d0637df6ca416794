// Walks a fixed list of parts (a page's related parts as they were when the walk began).
#pragma once

#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/pipeline/comobject.h"
#include "platform/pipeline/part.h"

namespace platform::pipeline {

// A part that a page relates to, under the name the relation uses.
struct RelatedPart {
    std::u16string name;
    CComPtr<Part> part;
};

class PartIterator final : public ComObject<IXpsPartIterator> {
public:
    explicit PartIterator(std::vector<RelatedPart> parts) : _parts(std::move(parts)) {}

    void Reset() override { _position = 0; }
    HRESULT Current(BSTR* uri, IUnknown** part) override;
    BOOL IsDone() override { return _position >= _parts.size() ? TRUE : FALSE; }
    void Next() override
    {
        if (_position < _parts.size()) ++_position;
    }

private:
    const std::vector<RelatedPart> _parts;
    std::size_t _position = 0;
};

}  // namespace platform::pipeline
