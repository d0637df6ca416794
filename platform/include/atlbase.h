// Smart pointers for COM-style objects (the subset of ATL that the filters use).
#pragma once
#include "objbase.h"
#include "platform/com/comptr.h"
