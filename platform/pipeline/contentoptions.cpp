/*
 * Hands every caller one shared default options object, created on the first call even when
 * several threads call at once.
 */
#include "platform/pipeline/contentoptions.h"

namespace platform::pipeline {

ContentOptionsPtr DefaultContentOptions()
{
    static const ContentOptionsPtr defaults = std::make_shared<const ContentOptions>();
    return defaults;
}

}  // namespace platform::pipeline
