/*
 * Adapts the platform's part-name combiner to a heap string: a null argument or a failed combine
 * answers false with resolved untouched.
 */
#include "partreference.h"

#include <string>

#include "platform/pipeline/partname.h"

bool ResolvePartReference(const WCHAR* base, const WCHAR* reference, CHeapWString& resolved)
{
    if (base == nullptr || reference == nullptr) return false;
    std::u16string name;
    if (!platform::pipeline::CombinePartReference(base, reference, name)) return false;
    resolved = name.c_str();
    return true;
}
