// What Windows code gets from <windows.h>, from this platform layer.
#pragma once
#include "platform/com/types.h"
#include "platform/com/hresult.h"
#include "platform/com/guid.h"
#include "platform/win32/interlocked.h"
#include "platform/win32/kernel.h"
#include "platform/text/wide.h"
#include "platform/text/format.h"
