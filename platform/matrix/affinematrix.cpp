/*
 * Holds the six elements of an affine matrix and composes scale and translate operations into it,
 * either before or after its current transform. Each composition is computed in double precision
 * and stored back as float.
 */
#include "platform/matrix/affinematrix.h"

namespace platform::matrix {

AffineMatrix::AffineMatrix(float m11, float m12, float m21, float m22, float dx, float dy) : _m{m11, m12, m21, m22, dx, dy} {}

void AffineMatrix::Multiply(const AffineMatrix& other, Order order)
{
    // first then second: the product first * second in the row-vector convention.
    const float* a = order == Order::Append ? _m : other._m;
    const float* b = order == Order::Append ? other._m : _m;
    // For example, scaling the identity by (2, 3) and then appending a translation of (5, 0) gives
    // {2, 0, 0, 3, 5, 0}, which maps the point (1, 1) to (7, 3).
    const double r[6] = {
        double(a[0]) * b[0] + double(a[1]) * b[2],
        double(a[0]) * b[1] + double(a[1]) * b[3],
        double(a[2]) * b[0] + double(a[3]) * b[2],
        double(a[2]) * b[1] + double(a[3]) * b[3],
        double(a[4]) * b[0] + double(a[5]) * b[2] + b[4],
        double(a[4]) * b[1] + double(a[5]) * b[3] + b[5],
    };
    // The product is rounded to float once, after the whole computation.
    for (int i = 0; i < 6; ++i) _m[i] = float(r[i]);
}

void AffineMatrix::Scale(float sx, float sy, Order order) { Multiply(AffineMatrix(sx, 0, 0, sy, 0, 0), order); }

void AffineMatrix::Translate(float ox, float oy, Order order) { Multiply(AffineMatrix(1, 0, 0, 1, ox, oy), order); }

void AffineMatrix::Elements(float elements[6]) const
{
    for (int i = 0; i < 6; ++i) elements[i] = _m[i];
}

}  // namespace platform::matrix
