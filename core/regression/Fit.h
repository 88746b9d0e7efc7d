#pragma once
// The fits: the linear models solved directly, starting values of the allometric model, and
// the damped Gauss–Newton iteration (Marquardt, with Fletcher's rules for the damping) for
// every other model. Messages go through prompter(); the window follows the iteration through
// a TFitListener and stops it by setting isCalStop.
#include <string>
#include <vector>

#include "regression/FitState.h"

namespace curvalon {

class Progress;

// The window's view of a running fit.
class TFitListener {
public:
    virtual ~TFitListener() = default;
    // After every accepted step, once panel 2 ("反復回数：n") and the result tables are
    // refreshed: copy them, size the columns and let pending events run (where the stop
    // command may set s.isCalStop).
    virtual void StepAccepted(TFitState& s) {}
    // Panel 2 changed outside a step (the "(収束)" suffix).
    virtual void StatusChanged(const std::string& panel2) {}
};

enum class TFitStatus {
    fsConverged,       // every step component within its tolerance; panel 2 ends in "(収束)"
    fsIterationLimit,  // it passed itmax, no message
    fsLambdaLimit,     // λ reached ramdamx, warning shown
    fsStopped,         // isCalStop seen after an accepted step
    fsFailed,          // a box said why (or the solver found a rank-zero system)
    fsCancelled,       // linear fit: the progress dialog's cancel flag
};

struct TFitOutcome {
    TFitStatus status = TFitStatus::fsFailed;
    int iterations = 0;   // trial steps counted as the status bar counts them
    int accepted = 0;     // accepted steps
    double lambda = 0;    // the damping factor λ when the fit ended
    std::string reason;   // the text shown, or a short description when none was shown
};

// Observations for the state: y, x (row-major, m per observation) and raw weights, normalised
// as the run driver does after a load (Wt, Wt2, Wsum, WWsum, Ymean, YYsum, VT), followed by the
// basic statistics and the "全体" row.
void SetObservations(TFitState& s, std::vector<double> y, std::vector<double> x, int m,
                     const std::vector<double>& weights);

// Linear models (idEq 0 and 1). Reads progress.isCancel() before each design element.
// Returns true when C, SSQ, the goodness-of-fit table and the estimate column were written.
TFitOutcome LinearFit(TFitState& s, Progress& progress);

// Starting values of the allometric model from a straight line of ln y on ln x1 over the
// observations with x1 > 0 and y > 0. Sets C0 = exp(intercept), C1 = slope and returns their
// texts for rows 1 and 2 of the initial-value grid (empty when the line could not be fitted).
std::vector<std::string> LogLinearStart(TFitState& s, Progress& progress);

// The iterative fit of models 2 and above.
TFitOutcome MarquardtFit(TFitState& s, TFitListener* listener = nullptr);

// The Jacobian of the weighted residuals the fit takes at s.C, column-major (entry v·NS + i is
// ∂r_i/∂C_iv[v]), evaluated block by block as the fit does; s.Rsdl must hold the residuals at
// s.C. For checking the fit's derivatives against one observation at a time.
std::vector<double> FitJacobian(TFitState& s);

// Finite-difference derivative refinement of one observation, exposed for tests: given the
// unperturbed residual r0, the weighted observation wy = Wt2·y (the scale of its rounding) and
// the residual as a function of the increment, the derivative the Jacobian takes (see
// MarquardtFit).
template <class R>
double RefinedDifference(double r0, double wy, double h0, double tol, R residualAt);

}  // namespace curvalon

#include "regression/FitDetail.h"
