// The observations of a fit and their normalised weights.
#include "regression/Fit.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "regression/Statistics.h"
#include "support/FpFault.h"

namespace curvalon {

void SetObservations(TFitState& s, std::vector<double> y, std::vector<double> x, int m,
                     const std::vector<double>& weights) {
    s.NS = static_cast<int>(y.size());
    s.ni = static_cast<std::int16_t>(m);
    s.y = std::move(y);
    s.x = std::move(x);
    s.Xi.assign(static_cast<std::size_t>(m) + 1, 0.0);
    s.Wt.assign(weights.begin(), weights.end());
    s.Wt.resize(s.y.size(), 1.0);
    s.Wt2.resize(s.y.size());
    {
        FpGuard guard;
        s.Wsum = 0;
        for (double w : s.Wt) s.Wsum += w;
        s.WWsum = s.YYsum = s.Ymean = 0;
        // Equal weights (every unweighted fit) give one normalised weight and one root: formed
        // once instead of for each observation, the sums as ever.
        bool equal = true;
        for (int i = 1; i < s.NS; ++i)
            equal &= std::bit_cast<std::uint64_t>(s.Wt[i]) == std::bit_cast<std::uint64_t>(s.Wt[0]);
        const double wEqual = s.NS > 0 ? s.Wt[0] / s.Wsum : 0.0;
        const double rootEqual = std::sqrt(wEqual);
        for (int i = 0; i < s.NS; ++i) {
            if (equal) {
                s.Wt[i] = wEqual;
                s.Wt2[i] = rootEqual;
            } else {
                s.Wt[i] /= s.Wsum;
                s.Wt2[i] = std::sqrt(s.Wt[i]);
            }
            s.WWsum += s.Wt[i] * s.Wt[i];
            s.YYsum += s.Wt[i] * s.y[i] * s.y[i];
            s.Ymean += s.Wt[i] * s.y[i];
        }
        s.YYsum -= s.Ymean * s.Ymean;
        s.VT = s.YYsum / ((1 - s.WWsum) * s.NS);
    }
    ComputeBasicStatistics(s);
    WriteTotalRow(s);
    s.isRegressOK = false;
}

}  // namespace curvalon
