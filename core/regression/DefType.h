#pragma once
// Numeric types of the regression engine.
#include <cstdint>
#include <vector>

namespace curvalon {

// Dynamic array of 32-bit signed integers, 0-based (the solver's column permutation).
using TIntVector = std::vector<std::int32_t>;

// Dynamic array of rows of doubles, addressed [row][column], both 0-based. Rows may be longer
// than an operation uses: every operation takes its row and column counts as arguments.
using TMatrix = std::vector<std::vector<double>>;

// A rows x cols matrix of zeros.
inline TMatrix NewMatrix(int rows, int cols) {
    return TMatrix(static_cast<std::size_t>(rows < 0 ? 0 : rows),
                   std::vector<double>(static_cast<std::size_t>(cols < 0 ? 0 : cols), 0.0));
}

}  // namespace curvalon
