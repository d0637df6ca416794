/*
 * Provides the flat matrix functions and the start-up entry point over AffineMatrix. Callers get
 * an opaque GpMatrix pointer from a create function, change it through the scale and translate
 * calls, read it back with GdipGetMatrixElements, and must end with GdipDeleteMatrix. Start-up
 * only hands out a distinct token, and shut-down does nothing.
 */
#include "platform/matrix/gdiplusflat.h"

#include <atomic>
#include <new>

#include "platform/matrix/affinematrix.h"

namespace Gdiplus {

namespace {

// Counting starts at 1 so that a successful start-up never returns token 0; the atomic increment
// keeps tokens distinct across threads.
std::atomic<ULONG_PTR> nextToken{1};

platform::matrix::Order OrderOf(MatrixOrder order)
{
    return order == MatrixOrderAppend ? platform::matrix::Order::Append : platform::matrix::Order::Prepend;
}

// Any other value is refused with InvalidParameter instead of being treated as prepend by OrderOf.
bool Valid(MatrixOrder order) { return order == MatrixOrderAppend || order == MatrixOrderPrepend; }

}  // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*)
{
    // Only version 1 is accepted, and the output argument is ignored.
    if (token == nullptr || input == nullptr || input->GdiplusVersion != 1) return InvalidParameter;
    *token = nextToken++;
    return Ok;
}

// There is nothing to release, so the token is not checked.
void GdiplusShutdown(ULONG_PTR) {}

namespace DllExports {

// Wraps the matrix so that callers see only an opaque pointer type.
struct GpMatrix {
    platform::matrix::AffineMatrix value;
};

Status GdipCreateMatrix(GpMatrix** matrix)
{
    if (matrix == nullptr) return InvalidParameter;
    *matrix = new (std::nothrow) GpMatrix();
    return *matrix ? Ok : OutOfMemory;
}

Status GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix)
{
    if (matrix == nullptr) return InvalidParameter;
    *matrix = new (std::nothrow) GpMatrix{platform::matrix::AffineMatrix(m11, m12, m21, m22, dx, dy)};
    return *matrix ? Ok : OutOfMemory;
}

Status GdipDeleteMatrix(GpMatrix* matrix)
{
    if (matrix == nullptr) return InvalidParameter;
    delete matrix;
    return Ok;
}

Status GdipScaleMatrix(GpMatrix* matrix, REAL scaleX, REAL scaleY, MatrixOrder order)
{
    if (matrix == nullptr || !Valid(order)) return InvalidParameter;
    matrix->value.Scale(scaleX, scaleY, OrderOf(order));
    return Ok;
}

Status GdipTranslateMatrix(GpMatrix* matrix, REAL offsetX, REAL offsetY, MatrixOrder order)
{
    if (matrix == nullptr || !Valid(order)) return InvalidParameter;
    matrix->value.Translate(offsetX, offsetY, OrderOf(order));
    return Ok;
}

Status GdipGetMatrixElements(const GpMatrix* matrix, REAL* elements)
{
    if (matrix == nullptr || elements == nullptr) return InvalidParameter;
    matrix->value.Elements(elements);
    return Ok;
}

}  // namespace DllExports

}  // namespace Gdiplus
