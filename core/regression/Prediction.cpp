/*
 * Predicts y with the fitted equation at given explanatory values and adds a standard error with
 * confidence and prediction limits. It also holds the prediction dialog's cells and result fields.
 * PredictAt evaluates each point, then forms ∂f/∂C from unit coefficient vectors for models 0 and
 * 1, or from the fit's Jacobian over a state built from the points, and combines them with the
 * coefficient covariance. Each quantity passes through guarded, so a failure empties only that
 * field.
 */
#include "regression/Prediction.h"

#include <cmath>
#include <exception>

#include "data/CellText.h"
#include "formula/FormulaEngine.h"
#include "regression/CalProb.h"
#include "regression/Fit.h"
#include "regression/Model.h"
#include "regression/ResidualTexts.h"
#include "regression/Statistics.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

constexpr double kNaN = TPredictedValue::kNone;

// v = f() with the arithmetic watched: NaN when it faults, throws or is not finite.
template <class F>
double guarded(F f) {
    FpGuard guard;
    double v;
    try {
        v = f();
    } catch (const std::exception&) {
        return kNaN;
    }
    // A fault flag left by f counts even when the value is finite. Either way the result is NaN
    // rather than a throw.
    if (guard.test() != FpKind::None || !std::isfinite(v)) return kNaN;
    return v;
}

// The points as observations of a state of their own (weight 1, y the predicted value, zero
// residuals), so that the fit's Jacobian gives −∂f/∂C there exactly as it does at an
// observation: the finite differences refine against the scale of y as in the fit.
TFitState PointsState(const TFitState& s, const std::vector<const double*>& rows, const std::vector<double>& y) {
    // The model setup, coefficients, free coefficients and increments are copied. The observations
    // are replaced by the points, whose m values per row are appended to x in order.
    TFitState t;
    const int m = s.ni;
    t.ni = s.ni;
    t.idEq = s.idEq;
    t.Equ = s.Equ;
    t.NC = s.NC;
    t.DerivFunc = s.DerivFunc;
    t.isAutoDerivative = s.isAutoDerivative;
    t.engine = s.engine;
    t.C = s.C;
    t.ConstChecked = s.ConstChecked;
    t.NP = s.NP;
    t.iv = s.iv;
    t.dC = s.dC;
    t.TolC = s.TolC;
    t.NS = static_cast<int>(rows.size());
    t.y = y;
    t.Wt.assign(rows.size(), 1.0);
    t.Wt2.assign(rows.size(), 1.0);
    t.x.reserve(rows.size() * static_cast<std::size_t>(m));
    for (const double* r : rows) t.x.insert(t.x.end(), r, r + m);
    t.Xi.assign(static_cast<std::size_t>(m) + 1, 0.0);
    t.Rsdl.assign(rows.size(), 0.0);
    t.Wsum = static_cast<double>(rows.size());
    return t;
}

// ∂f/∂C_iv[v] at each point (G[i][v]); false for a point whose derivatives cannot be formed.
std::vector<bool> Gradients(TFitState& s, const std::vector<const double*>& rows, const std::vector<double>& y,
                            std::vector<std::vector<double>>& G) {
    const std::size_t n = rows.size();
    const int NP = s.NP, m = s.ni;
    G.assign(n, std::vector<double>(static_cast<std::size_t>(NP), kNaN));
    std::vector<bool> ok(n, false);
    // For model 1 at x = 2 with iv[v] = 2, e puts 1 on the x² term, so G is 4. Each entry of e is
    // reset after use, so only one coefficient is ever 1.
    if (s.idEq <= 1) {
        // Linear in the coefficients: the derivative by C_k is the model at the k-th unit vector.
        std::vector<double> Xi(static_cast<std::size_t>(m) + 1), e(static_cast<std::size_t>(s.NC), 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            std::copy(rows[i], rows[i] + m, Xi.begin() + 1);
            bool all = true;
            for (int v = 0; v < NP; ++v) {
                e[s.iv[v]] = 1;
                G[i][v] = guarded([&] { return Yest(s, Xi, e); });
                e[s.iv[v]] = 0;
                all = all && std::isfinite(G[i][v]);
            }
            ok[i] = all;
        }
        return ok;
    }
    auto jacobian = [&](std::size_t first, std::size_t count) {
        std::vector<const double*> part(rows.begin() + first, rows.begin() + first + count);
        std::vector<double> py(y.begin() + first, y.begin() + first + count);
        TFitState t = PointsState(s, part, py);
        FpGuard guard;
        // J is laid out column by column over this batch: coefficient v's entry for point j sits
        // at v·count + j. It is negated to give +∂f/∂C.
        const std::vector<double> J = FitJacobian(t);
        guard.check();
        for (std::size_t j = 0; j < count; ++j) {
            bool all = true;
            for (int v = 0; v < NP; ++v) {
                const double g = -J[static_cast<std::size_t>(v) * count + j];
                G[first + j][v] = g;
                all = all && std::isfinite(g);
            }
            ok[first + j] = all;
        }
    };
    // All points first go in one batch. Only if that throws is each point redone alone, and a
    // point that throws again keeps ok false.
    try {
        jacobian(0, n);
    } catch (const std::exception&) {
        // One point that faults would take the others with it: each on its own.
        for (std::size_t i = 0; i < n; ++i) {
            try {
                jacobian(i, 1);
            } catch (const std::exception&) {
                ok[i] = false;
            }
        }
    }
    return ok;
}

std::string IntervalLabel(const char* head, const char* tail, double levelPercent) {
    // The label shows 100 − levelPercent: a significance level of 5 gives 95.
    return std::string(head) + FormatGeneral(100 - levelPercent, 5) + tail;
}

}  // namespace

std::string ConfidenceIntervalLabel(double levelPercent) {
    return IntervalLabel(prediction_text::kConfidenceHead, prediction_text::kConfidenceTail, levelPercent);
}

std::string PredictionIntervalLabel(double levelPercent) {
    return IntervalLabel(prediction_text::kPredictionHead, prediction_text::kPredictionTail, levelPercent);
}

std::vector<TPredictedValue> PredictAt(TFitState& s, std::span<const double> X, double CL) {
    const int m = s.ni;
    const std::size_t n = m > 0 ? X.size() / static_cast<std::size_t>(m) : 0;
    std::vector<TPredictedValue> out(n);
    if (n == 0) return out;
    std::vector<double> Xi(static_cast<std::size_t>(m) + 1, 0.0);
    std::vector<const double*> rows;
    std::vector<std::size_t> at;
    std::vector<double> ys;
    for (std::size_t i = 0; i < n; ++i) {
        const double* row = X.data() + i * static_cast<std::size_t>(m);
        std::copy(row, row + m, Xi.begin() + 1);
        out[i].y = guarded([&] { return Yest(s, Xi, s.C); });
        // A point with a non-finite value keeps NaN in every other field and is left out of the
        // gradients. at maps each kept point back to its index in out.
        if (!std::isfinite(out[i].y)) continue;
        rows.push_back(row);
        at.push_back(i);
        ys.push_back(out[i].y);
    }
    const int df = s.dfCoef;
    const std::size_t nc = static_cast<std::size_t>(s.NC);
    // Without a successful regression, a positive df, a covariance with NC rows or any kept point,
    // only the values are returned.
    if (!s.isRegressOK || df <= 0 || s.Vcoef.size() != nc || rows.empty()) return out;
    // CL/2 makes the interval two-sided.
    const double t = guarded([&] { return UpperPointT(CL / 2, df); });
    const double s2 = guarded([&] { return s.SSQ * s.Wsum / df; });
    std::vector<std::vector<double>> G;
    const std::vector<bool> ok = Gradients(s, rows, ys, G);
    for (std::size_t j = 0; j < rows.size(); ++j) {
        if (!ok[j]) continue;
        TPredictedValue& p = out[at[j]];
        // q is gᵀVg over the free coefficients, with V indexed through iv. With y = 10, −5e−11
        // lies above −1e−12·101 and becomes 0, while −1e−9 stays negative and its square root
        // gives NaN.
        const double q = guarded([&] {
            double a = 0;
            for (int u = 0; u < s.NP; ++u)
                for (int v = 0; v < s.NP; ++v) a += G[j][u] * s.Vcoef[s.iv[u]][s.iv[v]] * G[j][v];
            // gᵀVg ≥ 0 for a covariance; rounding can leave a tiny negative where it is 0.
            return a < 0 && a > -1e-12 * (1 + p.y * p.y) ? 0.0 : a;
        });
        p.se = guarded([&] { return std::sqrt(q); });
        const double half = guarded([&] { return t * p.se; });
        const double predHalf = guarded([&] { return t * std::sqrt(s2 + q); });
        p.lower = guarded([&] { return p.y - half; });
        p.upper = guarded([&] { return p.y + half; });
        p.predLower = guarded([&] { return p.y - predHalf; });
        p.predUpper = guarded([&] { return p.y + predHalf; });
    }
    return out;
}

void TPrediction::Show(int m) {
    // A negative m shows no cells. Text kept from before stays, and only empty cells get the
    // empty-value text.
    values.resize(m < 0 ? 0 : static_cast<std::size_t>(m));
    for (auto& v : values)
        if (v.empty()) v.append(prediction_text::kEmptyValue);
    result.clear();
}

std::string TPrediction::RowLabel(int k) {
    std::string label = prediction_text::kRowLabelHead;
    label += std::to_string(k);
    return label;
}

bool TPrediction::Calculate(const TYestFunc& yest) {
    // XI[0] stays 0 and unused, and XI[k] takes cell k − 1. The first cell that does not parse
    // stops with the input error before any evaluation.
    std::vector<double> XI(values.size() + 1, 0.0);
    for (std::size_t k = 1; k <= values.size(); ++k) {
        const auto v = ParseCellNumber(values[k - 1]);
        if (!v) {
            prompter().message(MsgKind::Error, prediction_text::kInputError);
            return false;
        }
        XI[k] = *v;
    }
    double y;
    try {
        FpGuard guard;
        y = yest(XI);
        guard.check();
    } catch (const FormulaError&) {
        prompter().message(MsgKind::Error, prediction_text::kCalcError);
        return false;
    } catch (const FpError&) {
        prompter().message(MsgKind::Error, prediction_text::kCalcError);
        return false;
    }
    result = FormatGeneral(y);
    return true;
}

bool TPrediction::Calculate(TFitState& s, double CL) {
    std::vector<double> X;
    // The lambda records the parsed Xi[1..m] in X, so PredictAt works on exactly the typed point;
    // the model is evaluated there again.
    if (!Calculate([&](std::span<const double> Xi) {
            X.assign(Xi.begin() + 1, Xi.end());
            return Yest(s, Xi, s.C);
        }))
        return false;
    const std::vector<TPredictedValue> p = PredictAt(s, X, CL);
    // p is empty only when s.ni is not positive, and then every field gets the NaN defaults.
    const TPredictedValue v = p.empty() ? TPredictedValue{} : p[0];
    se = CellGeneral(v.se);
    lower = CellGeneral(v.lower);
    upper = CellGeneral(v.upper);
    predLower = CellGeneral(v.predLower);
    predUpper = CellGeneral(v.predUpper);
    return true;
}

}  // namespace curvalon
