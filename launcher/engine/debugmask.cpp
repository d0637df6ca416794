#include "debuglog.h"

DebugLogger::MaskSource DebugLogger::DefaultMaskSource()
{
    return [] { return 0; };
}
