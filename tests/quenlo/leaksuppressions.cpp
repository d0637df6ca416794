// Read by the leak checker of sanitizer builds at start-up; without a sanitizer nothing calls it.
#include "leaksuppressions.h"

extern "C" const char* __lsan_default_suppressions() { return kLeakSuppressions; }
