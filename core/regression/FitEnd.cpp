// The end of a fit: the residuals and goodness-of-fit table of the point it ends at.
#include "regression/Fit.h"

#include <exception>

#include "regression/FitPasses.h"
#include "support/Prompter.h"

namespace curvalon {

namespace fit_detail {

void fillShownGoodness(TFitState& s, const TShownPoint& shown) {
    TModelEvaluator ev(s);
    const std::size_t n = static_cast<std::size_t>(s.NS);
    TFitSums sums;
    try {
        double f[kChunk];
        for (std::size_t i0 = 0; i0 < n; i0 += kChunk) {
            const std::size_t cn = std::min(kChunk, n - i0);
            ev.Values(shown.C.data(), i0, cn, f);
            AddFitSums(s, f, i0, cn, sums);
        }
    } catch (const std::exception&) {
        return;  // the point was evaluated before; nothing to show if it no longer can be
    }
    const double ssq = s.SSQ;
    s.SSQ = shown.SSQ;
    FillGoodnessOfFit(s, s.NS - s.NP, &sums);
    s.SSQ = ssq;
}

}  // namespace fit_detail

using namespace fit_detail;

TFitOutcome MarquardtFit(TFitState& s, TFitListener* listener) {
    TShownPoint shown;
    const TFitOutcome out = marquardt(s, listener, shown);
    if (shown.residualsStale) {
        TModelEvaluator ev(s);
        try {
            residualsAndSums(s, TRowWeights(s), ev, s.C.data(), s.Rsdl.data(), nullptr);
        } catch (const std::exception&) {
            // evaluated at this point before; nothing better to leave if it no longer can be
        }
    }
    if (shown.pending) fillShownGoodness(s, shown);
    // The point the fit ends at: coefficients its Jacobian cannot tell apart are not estimates.
    if (s.isRegressOK && !shown.rankText.empty()) {
        prompter().message(MsgKind::Error, shown.rankText);
        ClearResultTables(s);
        s.isRegressOK = false;
        TFitOutcome refused = out;
        refused.status = TFitStatus::fsFailed;
        refused.reason = shown.rankText;
        return refused;
    }
    return out;
}

}  // namespace curvalon
