// The matrix part of the Windows graphics API (start-up, shut-down and the flat matrix
// functions): <gdiplus.h> of this platform layer.
#pragma once
#include "objbase.h"
#include "platform/matrix/gdiplusflat.h"
