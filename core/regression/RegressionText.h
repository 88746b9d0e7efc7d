#pragma once
// User-visible texts of the regression engine, character for character.

namespace curvalon::regression_text {

// The least-squares solver found every column of the design matrix (numerically) zero.
inline constexpr const char* kJacobianNearZero = "ヤコビアンが0に近くなりました。";

}  // namespace curvalon::regression_text
