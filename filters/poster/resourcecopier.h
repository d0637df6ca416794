// Lets a tile page share the parts that its source page relates to (fonts, images, resource
// dictionaries): the same parts, by reference; nothing is copied.
#pragma once

#include <filterpipeline.h>

class CResourceCopier {
public:
    virtual ~CResourceCopier() = default;
    // The first failure ends the walk and is the answer.
    HRESULT CopyResources(IFixedPage* source, IFixedPage* tile);
};
