// A 2-D affine matrix in the row-vector convention of the Windows graphics API: a point (x, y)
// maps to (x * m11 + y * m21 + dx, x * m12 + y * m22 + dy). Elements are single-precision, as
// there; each operation is computed in double precision and rounded once.
#pragma once

namespace platform::matrix {

enum class Order { Prepend = 0, Append = 1 };

class AffineMatrix {
public:
    AffineMatrix() = default;  // the identity
    AffineMatrix(float m11, float m12, float m21, float m22, float dx, float dy);

    // Appending applies the new operation after the matrix's own; prepending, before it.
    void Multiply(const AffineMatrix& other, Order order);
    void Scale(float sx, float sy, Order order);
    void Translate(float ox, float oy, Order order);
    // m11, m12, m21, m22, dx, dy.
    void Elements(float elements[6]) const;

private:
    float _m[6] = {1, 0, 0, 1, 0, 0};
};

}  // namespace platform::matrix
