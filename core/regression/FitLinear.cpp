// Fits linear in the coefficients: the least-squares solve, and the log-linear start of an
// exponential.
#include "regression/Fit.h"

#include <cmath>

#include "formula/FormulaEngine.h"
#include "regression/FitPasses.h"
#include "regression/LSSolution.h"
#include "regression/RankCheck.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/Progress.h"
#include "support/Prompter.h"

namespace curvalon {

using namespace fit_detail;

// Solves the weighted linear least-squares problem directly. Every row of the design matrix and of
// b is scaled by Wt2[i], so the solve minimises the sum of (Wt2·(y − f))². Returns fsCancelled as
// soon as progress asks for it.
TFitOutcome LinearFit(TFitState& s, Progress& progress) {
    TFitOutcome out;
    s.isRegressOK = false;
    const int n = s.NS, nc = s.NC;
    TMatrix A = NewMatrix(n, nc);
    std::vector<double> b(static_cast<std::size_t>(n)), sol(static_cast<std::size_t>(nc), 0.0),
        work(static_cast<std::size_t>(nc));
    // Column 0 is the intercept. With idEq 0 each further column is a variable of the observation;
    // otherwise column j is the first variable raised to the power j, which gives a polynomial.
    auto element = [&](int i, int j) {
        if (j == 0) return s.Wt2[i];
        if (s.idEq == 0) return s.Wt2[i] * s.X(i, j);
        return s.Wt2[i] * LangPower(s.X(i, 1), j);
    };
    {
        FpGuard guard;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < nc; ++j) {
                if (progress.isCancel()) {
                    out.status = TFitStatus::fsCancelled;
                    out.reason = "cancelled";
                    return out;
                }
                A[i][j] = element(i, j);
            }
            if (progress.isCancel()) {
                out.status = TFitStatus::fsCancelled;
                out.reason = "cancelled";
                return out;
            }
            b[i] = s.Wt2[i] * s.y[i];
        }
        guard.check();
    }
    LSDiagnostics diag;
    if (!SolveLeastSquares(n, nc, A, sol, b, work, &diag)) {
        out.reason = "arithmetic fault in the least-squares solve";
        return out;
    }
    // Columns the solver left out have no estimate; the degrees of freedom, F and standard
    // errors of the tables would all belong to coefficients that do not exist.
    if (diag.rank < nc) {
        // The design matrix is filled again from element before the rank text is formed, so that
        // LinearRankText works from the unsolved, weighted columns.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < nc; ++j) A[i][j] = element(i, j);
        out.reason =
            LinearRankText(A, n, nc, nc - diag.rank,
                           s.idEq == 0 ? TRankSource::rsMultipleLinear : TRankSource::rsPolynomial);
        prompter().message(MsgKind::Error, out.reason);
        return out;
    }
    s.C.assign(sol.begin(), sol.end());
    {
        TModelEvaluator ev(s);
        std::vector<double> r(static_cast<std::size_t>(n));
        residualsAll(ev, s.C.data(), static_cast<std::size_t>(n), r.data());
        s.SSQ = sumSquares(r);
    }
    // Degrees of freedom: with WWsum 0, n = 10 and nc = 3, this gives 10 − 3 + 1 = 8.
    FillGoodnessOfFit(s, (1 - s.WWsum) * n - nc + 1);
    if (static_cast<int>(s.tables.Coefficients.size()) < nc + 1)
        SetCoefficientRowCount(s.tables, nc);
    // Row 0 of the table is skipped, so coefficient k goes to row k + 1, column 1. The row count
    // was raised above to make room for nc rows after it.
    for (int k = 0; k < nc; ++k) s.tables.Coefficients[k + 1][1] = CellGeneral(s.C[k]);
    s.isRegressOK = true;
    out.status = TFitStatus::fsConverged;
    return out;
}

// Fits log y = C0 + C1·log x by LinearFit on the first variable alone, using only observations
// where both values are positive. It then returns C0 as e^C0, with both coefficients formatted to
// 7 digits. The texts stay empty when the fit does not converge.
std::vector<std::string> LogLinearStart(TFitState& s, Progress& progress) {
    auto x = s.x, y = s.y, Wt = s.Wt, Wt2 = s.Wt2;
    const int NS = s.NS, idEq = s.idEq, m = s.ni;
    std::vector<double> nx, ny, nw, nw2;
    {
        FpGuard guard;
        for (int i = 0; i < NS; ++i) {
            const double xi = x[static_cast<std::size_t>(i) * m];
            // Observations are stored m to a row, so this index reads the first variable of row i.
            if (xi > 0 && y[i] > 0) {
                nx.push_back(std::log(xi));
                ny.push_back(std::log(y[i]));
                nw.push_back(Wt[i]);
                nw2.push_back(Wt2[i]);
            }
        }
    }
    s.x = std::move(nx);
    s.y = std::move(ny);
    s.Wt = std::move(nw);
    s.Wt2 = std::move(nw2);
    s.NS = static_cast<int>(s.y.size());
    s.ni = 1;
    s.idEq = 0;
    std::vector<std::string> texts;
    // The original data, count, model and variable count are put back on both paths. The
    // coefficients in s.C are left as the fit set them.
    auto restore = [&] {
        s.x = std::move(x);
        s.y = std::move(y);
        s.Wt = std::move(Wt);
        s.Wt2 = std::move(Wt2);
        s.NS = NS;
        s.idEq = idEq;
        s.ni = static_cast<std::int16_t>(m);
    };
    try {
        const TFitOutcome o = LinearFit(s, progress);
        if (o.status == TFitStatus::fsConverged) {
            FpGuard guard;
            // An overflow of exp is raised by check, which passes through the catch below so that
            // the data is restored before the error goes on.
            s.C[0] = std::exp(s.C[0]);
            guard.check();
            texts = {FormatGeneral(s.C[0], 7), FormatGeneral(s.C[1], 7)};
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return texts;
}

}  // namespace curvalon
