// The COM runtime: <objbase.h> of this platform layer.
#pragma once
#include "windows.h"
#include "platform/com/unknown.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/com/runtime.h"
#include "platform/com/stream.h"
#include "platform/com/exports.h"
