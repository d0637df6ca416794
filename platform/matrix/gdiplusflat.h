// The flat matrix functions of the Windows graphics API over our affine matrix, and its
// start-up and shut-down (which only count users: nothing else needs starting here).
#pragma once

#include <cstdint>

#include "platform/com/types.h"

namespace Gdiplus {

using REAL = float;

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    GdiplusNotInitialized = 18,
};

enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

// Version 1 only; the token is never 0 after success.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

namespace DllExports {

struct GpMatrix;

Status GdipCreateMatrix(GpMatrix** matrix);
Status GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix);
Status GdipDeleteMatrix(GpMatrix* matrix);
Status GdipScaleMatrix(GpMatrix* matrix, REAL scaleX, REAL scaleY, MatrixOrder order);
Status GdipTranslateMatrix(GpMatrix* matrix, REAL offsetX, REAL offsetY, MatrixOrder order);
// m11, m12, m21, m22, dx, dy.
Status GdipGetMatrixElements(const GpMatrix* matrix, REAL* elements);

}  // namespace DllExports

}  // namespace Gdiplus

using Gdiplus::DllExports::GpMatrix;
