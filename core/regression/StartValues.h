#pragma once
// Start values from the observations, so that a fit needs no hand-made initial values.
//
// Catalogue models 2..8 have a rule each: a transform that makes the model a straight line, a
// weighted line through the transformed observations, then a few Gauss–Newton steps on the
// coefficients that enter nonlinearly, the linear ones solved exactly by least squares for
// each trial (variable projection). A typed equation gets a deterministic search: for every
// nonlinear coefficient signs × powers of ten 1e-3 … 1e3 (and 0), the linearly entering
// coefficients solved for each candidate, short damped runs from the best dozen. Coefficients
// held constant keep the values given.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "regression/FitState.h"

namespace curvalon {

class Progress;

namespace start_text {
inline constexpr const char* kProgressTitle = "初期値の推定";
inline constexpr const char* kNotFound =
    "データから初期値を推定できませんでした。\n式型を確認するか、初期値を入力して下さい。";
inline constexpr const char* kCancelled = "初期値の推定を中止しました。";
inline constexpr const char* kNeedsData = "データを読み込んでから初期値を推定して下さい。";
}  // namespace start_text

struct TStartOptions {
    double timeLimit = 2.0;           // processor seconds the search of a typed equation may take
    std::uint64_t seed = 0x5eed2027;  // of the candidates drawn when the grid is too large
};

struct TStartResult {
    bool ok = false;
    bool cancelled = false;
    std::vector<double> C;  // NC values; those held constant as given
    double ssq =
        std::numeric_limits<double>::quiet_NaN();  // weighted SSR at C (normalised weights)
    std::string reason;                            // the message when !ok
    long passes = 0;                               // model evaluations over all observations
    bool timedOut = false;                         // the search was cut at the time limit
};

// Start values for the model of s (idEq 2..8 or a typed equation) from s's observations (NS,
// y, x, Wt2). given: the current initial values (NC of them), kept for the coefficients that
// s.ConstChecked holds constant. progress may be null; its cancel flag ends the search.
TStartResult EstimateStartValues(TFitState& s, std::span<const double> given, Progress* progress,
                                 const TStartOptions& options = {});

// The coefficients of a typed equation that enter it linearly, jointly (f = Σ Ck·gk + h with
// gk and h free of them), among the free ones; found by evaluating the equation at a few
// points. For tests and for the search.
std::vector<int> LinearCoefficients(TFitState& s);

}  // namespace curvalon
