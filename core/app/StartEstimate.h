#pragma once
// "初期値の推定": start values for the current model from the loaded observations, written
// into the initial-value grid, where the user sees them and may change them before the run.
#include <vector>

#include "regression/StartValues.h"

namespace curvalon {

class Progress;
class TAnalysis;

// Fills the initial-value column of the free coefficients (coefficients held constant keep
// their values) with the estimated start values, as texts of 15 significant digits. On failure
// the reason is shown (not for a cancelled search) and the grid is left as it was. The
// returned C holds the values as the grid's texts give them. The search stops when
// progress.isCancel() turns true.
TStartResult EstimateInitialValues(TAnalysis& a, Progress& progress,
                                   const TStartOptions& options = {});

}  // namespace curvalon
