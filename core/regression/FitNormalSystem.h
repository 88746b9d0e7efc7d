#pragma once
// Inside the iteration: the triangular factor of the Jacobian and the normal matrix, gathered
// block by block, and the inverse of the triangle.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "regression/LSSolution.h"
#include "regression/Statistics.h"

namespace curvalon::fit_detail {

// A triangular factor of the Jacobian J and the normal matrix N = JᵀJ, gathered block by block
// so that the Jacobian is never held whole. R and z are the triangle and the rotated right-hand
// side of the Householder QR of [J | b]: the damped system [J; D] δ ≈ [b; 0] has the same
// least-squares solution as [R; D] δ ≈ [z; 0], which the solver then takes in 2·NP rows instead of
// NS + NP for every trial λ. Each block of rows is folded into (R, z) by reflections that touch
// only row j of R and the block (the rows of R below j are zero in column j).
class TNormalSystem {
public:
    explicit TNormalSystem(int NP)
        : NP_(NP),
          cols_(static_cast<std::size_t>(NP) + 1),
          tops_(static_cast<std::size_t>(NP) + 1),
          dots_(static_cast<std::size_t>(NP) + 1) {
        N = NewMatrix(NP, NP);
        R = NewMatrix(NP, NP);
        z.assign(static_cast<std::size_t>(NP), 0.0);
    }

    void Clear() {
        for (int u = 0; u < NP_; ++u)
            for (int v = 0; v < NP_; ++v) N[u][v] = R[u][v] = 0;
        std::fill(z.begin(), z.end(), 0.0);
    }

    // J: NP columns of cn rows at stride kChunk (destroyed); b: cn right-hand sides (destroyed).
    void AddBlock(double* J, std::size_t cn, double* b);

    // After the last block: N = JᵀJ = RᵀR.
    void Finish();

    TMatrix N, R;
    std::vector<double> z;

private:
    int NP_;
    // The columns a reflection applies to, their top elements and products: NP + 1 at most.
    std::vector<double*> cols_, tops_;
    std::vector<double> dots_;
};

// Inverse of the upper triangle of R (n × n) into Rinv by back substitution; false when a
// diagonal element is zero or the inverse is not finite.
bool InvertTriangular(const TMatrix& R, TMatrix& Rinv, int n);

}  // namespace curvalon::fit_detail
