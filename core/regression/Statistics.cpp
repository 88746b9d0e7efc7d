#include "regression/Statistics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "formula/FormulaEngine.h"
#include "regression/CalProb.h"
#include "regression/FitTexts.h"
#include "regression/LSSolution.h"
#include "regression/Model.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/Sums.h"
#include "support/Wide.h"

namespace curvalon {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The value of f, or NaN when forming it raises a floating-point fault or the distribution
// functions refuse it. The caller's fault flags are left as they were.
template <class F>
double formed(F f) {
    FpGuard guard;
    double v;
    try {
        v = f();
    } catch (const FpError&) {
        return kNaN;
    }
    if (guard.test() != FpKind::None || !std::isfinite(v)) return kNaN;
    return v;
}

void ensureSize(TTextGrid& g, int rows, int cols) {
    g.resize(static_cast<std::size_t>(rows));
    for (auto& r : g) r.resize(static_cast<std::size_t>(cols));
}

std::string label(int v, int m) { return v == 0 ? std::string("y") : "x" + std::to_string(v); }

}  // namespace

std::string CellGeneral(double v) {
    return std::isfinite(v) ? FormatGeneral(v, 7) : std::string(fit_text::kNotPossible);
}

std::string CellP(double t, const TTPoints& tp) {
    if (!std::isfinite(t) || !std::isfinite(tp.p0005)) return fit_text::kNotPossible;
    const double at = std::fabs(t);
    if (!(at < tp.p0005)) return "<" + FormatGeneral(0.001, 7);
    const int df = tp.df;
    return CellGeneral(formed([at, df] { return 2 * Qt(at, df); }));
}

std::string AnovaP(double F, int c, int e) {
    if (!std::isfinite(F) || F < 0 || c < 1 || e < 1) return fit_text::kNotPossible;
    const double point = formed([&] { return PF(0.001, c, e); });
    if (!std::isfinite(point)) return fit_text::kNotPossible;
    if (point > F) {
        const double q = formed([&] { return QF(F, c, e); });
        return std::isfinite(q) ? FormatFixed(q, 5) : std::string(fit_text::kNotPossible);
    }
    return "<" + FormatGeneral(0.001, 7);
}

std::string ConfidenceHeader(bool upper, double levelPercent) {
    return std::string(upper ? fit_text::kUpper : fit_text::kLower) +
           FormatGeneral(100 - levelPercent, 5) + fit_text::kCL;
}

void SetCoefficientHeaders(TResultTables& t, double levelPercent) {
    if (t.Coefficients.empty()) return;
    ensureSize(t.Coefficients, static_cast<int>(t.Coefficients.size()), 7);
    t.Coefficients[0][5] = ConfidenceHeader(false, levelPercent);
    t.Coefficients[0][6] = ConfidenceHeader(true, levelPercent);
}

void SetCoefficientRowCount(TResultTables& t, int NC) {
    const int old = static_cast<int>(t.Coefficients.size());
    ensureSize(t.Coefficients, NC + 1, 7);
    for (int r = std::max(1, old); r <= NC; ++r) t.Coefficients[r][0] = "C" + std::to_string(r - 1);
}

void SetUpResultTables(TResultTables& t, double levelPercent) {
    t.Results.assign(10, std::vector<std::string>(2));
    for (int r = 0; r < 10; ++r) t.Results[r][0] = fit_text::kResultLabels[r];
    t.ANOVA.assign(4, std::vector<std::string>(6));
    for (int c = 0; c < 6; ++c) t.ANOVA[0][c] = fit_text::kAnovaHeader[c];
    t.ANOVA[1][0] = fit_text::kAnovaRegression;
    t.ANOVA[2][0] = fit_text::kAnovaResidual;
    t.ANOVA[3][0] = fit_text::kAnovaTotal;
    t.Coefficients.assign(101, std::vector<std::string>(7));
    for (int c = 0; c < 5; ++c) t.Coefficients[0][c] = fit_text::kCoefHeader[c];
    for (int r = 1; r <= 100; ++r) t.Coefficients[r][0] = "C" + std::to_string(r - 1);
    SetCoefficientHeaders(t, levelPercent);
    t.Status2.clear();
}

void ClearResultTables(TFitState& s) {
    auto& t = s.tables;
    if (t.Results.empty()) SetUpResultTables(t, s.levelPercent);
    for (auto& r : t.Results) r[1].clear();
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c < 6; ++c) t.ANOVA[r][c].clear();
    for (std::size_t r = 1; r < t.Coefficients.size(); ++r)
        for (int c = 1; c < 7; ++c) t.Coefficients[r][c].clear();
    SetCoefficientHeaders(t, s.levelPercent);
    t.Status2.clear();
    s.SE.assign(static_cast<std::size_t>(s.NC), kNaN);
    s.Vcoef.clear();
    s.dfCoef = 0;
    s.numbers = TFitNumbers{};
}

void ComputeBasicStatistics(TFitState& s) {
    const int n = s.NS, m = s.ni, nv = m + 1;
    auto val = [&](int v, int i) { return v == 0 ? s.y[i] : s.X(i, v); };
    s.dmean.assign(nv, 0.0);
    s.dmin.assign(nv, 0.0);
    s.dmax.assign(nv, 0.0);
    std::vector<double> var(nv, kNaN);
    const double denom = 1 - s.WWsum;
    s.cov = NewMatrix(nv, nv);
    s.rr = NewMatrix(nv, nv);
    if (m == 1) {
        // y and one x: the sums of both in one pass and the three cross sums in a second, each
        // sum still taken in the order of the observations (the same numbers as one sum at a
        // time), the additions of the different sums overlapping.
        const double* yv = s.y.data();
        const double* xv = s.x.data();
        const double* w = s.Wt.data();
        double my = 0, sy = 0, mx = 0, sx = 0;
        double ylo = n > 0 ? yv[0] : 0, yhi = ylo, xlo = n > 0 ? xv[0] : 0, xhi = xlo;
        for (int i = 0; i < n; ++i) {
            const double a = yv[i], b = xv[i];
            my += w[i] * a;
            sy += w[i] * a * a;
            ylo = std::min(ylo, a);
            yhi = std::max(yhi, a);
            mx += w[i] * b;
            sx += w[i] * b * b;
            xlo = std::min(xlo, b);
            xhi = std::max(xhi, b);
        }
        s.dmean = {my, mx};
        s.dmin = {ylo, xlo};
        s.dmax = {yhi, xhi};
        var[0] = formed([&] { return (sy - my * my) / denom; });
        var[1] = formed([&] { return (sx - mx * mx) / denom; });
        double cyy = 0, cxy = 0, cxx = 0;
        for (int i = 0; i < n; ++i) {
            const double dy = yv[i] - my, dx = xv[i] - mx;
            cyy += w[i] * dy * dy;
            cxy += w[i] * dx * dy;
            cxx += w[i] * dx * dx;
        }
        s.cov[0][0] = formed([&] { return cyy / denom; });
        s.cov[1][0] = formed([&] { return cxy / denom; });
        s.cov[1][1] = formed([&] { return cxx / denom; });
    }
    for (int v = 0; v < nv && m != 1; ++v) {
        double mean = 0, sq = 0;
        double lo = n > 0 ? val(v, 0) : 0, hi = lo;
        for (int i = 0; i < n; ++i) {
            const double a = val(v, i);
            mean += s.Wt[i] * a;
            sq += s.Wt[i] * a * a;
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
        s.dmean[v] = mean;
        s.dmin[v] = lo;
        s.dmax[v] = hi;
        var[v] = formed([&] { return (sq - mean * mean) / denom; });
    }
    for (int a = 0; a < nv && m != 1; ++a)
        for (int b = 0; b <= a; ++b) {
            double sum = 0;
            for (int i = 0; i < n; ++i)
                sum += s.Wt[i] * (val(a, i) - s.dmean[a]) * (val(b, i) - s.dmean[b]);
            s.cov[a][b] = formed([&] { return sum / denom; });
        }
    for (int a = 0; a < nv; ++a)
        for (int b = 0; b <= a; ++b)
            s.rr[a][b] = formed([&] { return s.cov[a][b] / std::sqrt(s.cov[a][a] * s.cov[b][b]); });

    auto& t = s.tables;
    t.SampleSize = FormatInt(n);
    t.BasicStats.assign(static_cast<std::size_t>(m) + 2, std::vector<std::string>(6));
    for (int c = 0; c < 6; ++c) t.BasicStats[0][c] = fit_text::kBasicHeader[c];
    for (int v = 0; v < nv; ++v) {
        auto& row = t.BasicStats[v + 1];
        row[0] = label(v, m);
        row[1] = CellGeneral(s.dmean[v]);
        row[2] = CellGeneral(var[v]);
        row[3] = CellGeneral(formed([&] { return std::sqrt(var[v]); }));
        row[4] = CellGeneral(s.dmin[v]);
        row[5] = CellGeneral(s.dmax[v]);
    }
    t.Correlation.assign(static_cast<std::size_t>(m) + 2,
                         std::vector<std::string>(static_cast<std::size_t>(m) + 2));
    for (int v = 0; v < nv; ++v) {
        t.Correlation[0][v + 1] = label(v, m);
        t.Correlation[v + 1][0] = label(v, m);
    }
    for (int a = 0; a < nv; ++a)
        for (int b = 0; b <= a; ++b) {
            t.Correlation[b + 1][a + 1] = CellGeneral(s.rr[a][b]);
            t.Correlation[a + 1][b + 1] = CellGeneral(s.cov[a][b]);
        }
}

void WriteTotalRow(TFitState& s) {
    if (s.tables.ANOVA.empty()) SetUpResultTables(s.tables, s.levelPercent);
    s.tables.ANOVA[3][1] = CellGeneral(formed([&] { return (1 - s.WWsum) * s.NS; }));
    s.tables.ANOVA[3][2] = CellGeneral(formed([&] { return s.YYsum * s.Wsum; }));
}

namespace {

// The sums of AddFitSums over observations none of whose |y| is below 1e-9 (Rel: with the
// relative errors), four interleaved sets of partial sums with no branch, so that the
// additions of one observation do not wait for those of the previous one and the compiler can
// take them in vector registers.
template <bool Rel>
CURVALON_INLINE void addFitSumsPlain(const double* w, const double* yv, const double* f, double ym, std::size_t n,
                     TFitSums& sums) {
    constexpr int L = 4;
    double W[L] = {}, wf[L] = {}, wyf[L] = {}, wy[L] = {}, wff[L] = {}, h[L] = {}, hh[L] = {};
    auto add = [&](int l, std::size_t i) {
        const double dy = yv[i] - ym, d = f[i] - ym;
        W[l] += w[i];
        wf[l] += w[i] * f[i];
        wyf[l] += w[i] * dy * f[i];
        wy[l] += w[i] * dy;
        wff[l] += w[i] * d * d;
        if constexpr (Rel) {
            const double r = (yv[i] - f[i]) / yv[i];
            h[l] += r;
            hh[l] += r * r;
        }
    };
    std::size_t i = 0;
    for (; i + L <= n; i += L)
        for (int l = 0; l < L; ++l) add(l, i + l);
    for (; i < n; ++i) add(0, i);
    auto total = [](const double* a) { return (a[0] + a[1]) + (a[2] + a[3]); };
    sums.W += total(W);
    sums.wf += total(wf);
    sums.wyf += total(wyf);
    sums.wy += total(wy);
    sums.wff += total(wff);
    if constexpr (Rel) {
        sums.h += total(h);
        sums.hh += total(hh);
    }
}

CURVALON_INLINE void addFitSumsIn(const TFitState& s, const double* f, std::size_t i0,
                                  std::size_t n, TFitSums& sums) {
    const double* w = s.Wt.data() + i0;
    const double* yv = s.y.data() + i0;
    const double ym = s.Ymean;
    bool tiny = false;
    for (std::size_t i = 0; i < n; ++i) tiny |= std::fabs(yv[i]) < 1e-9;
    if (tiny) sums.relOK = false;
    if (sums.relOK) addFitSumsPlain<true>(w, yv, f, ym, n, sums);
    else addFitSumsPlain<false>(w, yv, f, ym, n, sums);
}
CURVALON_AVX2 void addFitSumsAvx2(const TFitState& s, const double* f, std::size_t i0,
                                  std::size_t n, TFitSums& sums) {
    addFitSumsIn(s, f, i0, n, sums);
}
void addFitSumsBase(const TFitState& s, const double* f, std::size_t i0, std::size_t n,
                    TFitSums& sums) {
    addFitSumsIn(s, f, i0, n, sums);
}

}  // namespace

void AddFitSums(const TFitState& s, const double* f, std::size_t i0, std::size_t n,
                TFitSums& sums) {
    if (UseWidePasses()) addFitSumsAvx2(s, f, i0, n, sums);
    else addFitSumsBase(s, f, i0, n, sums);
}

void FillGoodnessOfFit(TFitState& s, double df, const TFitSums* given) {
    const int n = s.NS;
    const std::size_t un = static_cast<std::size_t>(std::max(n, 0));
    TFitSums own;
    if (!given) {
        std::vector<double> f(un);
        TModelEvaluator ev(s);
        ev.Values(s.C.data(), 0, un, f.data());
        AddFitSums(s, f.data(), 0, un, own);
        given = &own;
    }
    const TFitSums& S = *given;
    // The sums are taken about the mean of y, which the fitted values are close to; the
    // deviations from the mean of the fitted values follow from them.
    const double fbar = S.wf;
    const double e = fbar - s.Ymean;
    const double sxy = S.wyf - fbar * S.wy;
    const double ssr = S.wff - 2 * e * (S.wf - s.Ymean * S.W) + e * e * S.W;
    s.SSR = ssr;
    const double s2 = formed([&] { return s.SSQ / df; });
    // R² ≤ 1 (Cauchy–Schwarz); a perfect fit can land an ulp or two above it in rounding.
    const double R2raw = formed([&] { return sxy * sxy / (s.YYsum * ssr); });
    const double R2 = std::isgreater(R2raw, 1.0) ? 1.0 : R2raw;  // quiet: R2raw may be NaN
    s.FValue = s.NP < 2 ? -1.0
                        : formed([&] { return (ssr / (s.NP - 1)) / (s.SSQ / (s.NS - s.NP)); });
    if (!std::isfinite(s.FValue)) s.FValue = -1.0;
    const double absR = formed([&] { return std::sqrt(R2); });
    const double R2adj = formed([&] { return 1 - s2 / s.VT; });
    const double AIC = s.SSQ > 0 ? formed([&] {
        return n * (std::log(2 * std::numbers::pi) + 1) + n * std::log(s.SSQ) + 2.0 * (s.NC + 1);
    })
                                 : kNaN;
    s.RSD = formed([&] { return std::sqrt(s2 * s.Wsum); });

    const bool relOK = S.relOK;
    double REm = kNaN, REsd = kNaN, RErms = kNaN;
    if (relOK && n > 0) {
        const double sh = S.h, sh2 = S.hh;
        REm = formed([&] { return sh / n; });
        RErms = formed([&] { return std::sqrt(sh2 / n); });
        REsd = formed([&] { return std::sqrt((sh2 - n * REm * REm) / (n - 1)); });
    }
    // The residual degrees of freedom are formed from the weights as (1 − Σw²)·n − NC + 1; with
    // equal weights that is a whole number which the rounding of Σw² misses by a few ulps.
    {
        const double whole = std::nearbyint(df);
        s.numbers.df = std::fabs(df - whole) <= 4.0 * std::max(n, 1) * DBL_EPSILON * std::max(1.0, std::fabs(df)) ? whole : df;
    }
    s.numbers.R2 = R2;
    s.numbers.absR = absR;
    s.numbers.R2adj = R2adj;
    s.numbers.AIC = AIC;
    s.numbers.ssq = formed([&] { return s.SSQ * s.Wsum; });
    s.numbers.REm = REm;
    s.numbers.REsd = REsd;
    s.numbers.RErms = RErms;
    auto& R = s.tables.Results;
    if (R.empty()) SetUpResultTables(s.tables, s.levelPercent);
    R[0][1] = CellGeneral(R2);
    R[1][1] = CellGeneral(absR);
    R[2][1] = CellGeneral(R2adj);
    R[3][1] = CellGeneral(AIC);
    R[4][1] = FormatInt(n);
    R[5][1] = CellGeneral(formed([&] { return s.SSQ * s.Wsum; }));
    R[6][1] = CellGeneral(s.RSD);
    if (relOK) {
        R[7][1] = CellGeneral(REm);
        R[8][1] = CellGeneral(REsd);
        R[9][1] = CellGeneral(RErms);
    } else {
        R[7][1] = R[8][1] = R[9][1] = fit_text::kNotPossible;
    }
}

TTPoints::TTPoints(int df_, double CL) : df(df_) {
    // The points themselves, not the step search or series of Pt: those stop about 1e-7 short
    // of the point (4e-6 above 30 df), which the seventh digit of a limit shows, and cannot
    // resolve small levels at all.
    p0005 = df > 0 ? formed([&] { return UpperPointT(0.0005, df); }) : kNaN;
    pCL = df > 0 ? formed([&] { return UpperPointT(CL / 2, df); }) : kNaN;
}

void WriteCoefficientRow(TFitState& s, int k, double estimate, double se, const TTPoints& tp) {
    if (static_cast<int>(s.tables.Coefficients.size()) <= k + 1)
        SetCoefficientRowCount(s.tables, k + 1);
    if (static_cast<int>(s.SE.size()) <= k) s.SE.resize(static_cast<std::size_t>(k) + 1, kNaN);
    s.SE[k] = se;
    auto& row = s.tables.Coefficients[k + 1];
    const double t = std::isfinite(se) && se != 0 ? formed([&] { return estimate / se; }) : kNaN;
    row[1] = CellGeneral(estimate);
    row[2] = CellGeneral(se);
    row[3] = CellGeneral(t);
    row[4] = CellP(t, tp);
    const bool lim = std::isfinite(se) && std::isfinite(tp.pCL);
    row[5] = CellGeneral(lim ? formed([&] { return estimate - tp.pCL * se; }) : kNaN);
    row[6] = CellGeneral(lim ? formed([&] { return estimate + tp.pCL * se; }) : kNaN);
    if (static_cast<int>(s.numbers.coef.size()) <= k) s.numbers.coef.resize(static_cast<std::size_t>(k) + 1);
    TCoefNumbers& cn = s.numbers.coef[static_cast<std::size_t>(k)];
    cn.se = se;
    cn.t = t;
    // The table prints "<0.001" beyond the 0.0005 point; the number is still the probability.
    // Where the table prints a figure the number is that figure's probability; beyond, 1 - P(T <= t)
    // cancels to rounding (it gave -4e-16 for t = 130), so the tail is formed directly.
    const double at = std::fabs(t);
    if (!std::isfinite(t) || tp.df <= 0) {
        cn.p = kNaN;
    } else {
        const double tail = TwoSidedTailT(at, tp.df);
        cn.p = tail < 1e-3 ? tail : formed([&] { return 2 * Qt(at, tp.df); });
    }
    cn.lower = lim ? formed([&] { return estimate - tp.pCL * se; }) : kNaN;
    cn.upper = lim ? formed([&] { return estimate + tp.pCL * se; }) : kNaN;
}

void WriteConstantRow(TFitState& s, int k) {
    if (static_cast<int>(s.tables.Coefficients.size()) <= k + 1)
        SetCoefficientRowCount(s.tables, k + 1);
    auto& row = s.tables.Coefficients[k + 1];
    row[1] = CellGeneral(s.C[k]);
    row[2] = fit_text::kConstant;
}

void FillMarquardtCoefficients(TFitState& s, const TMatrix& Ninv) {
    const int df = s.NS - s.NP;
    const TTPoints tp(df, s.CL);
    const double s2 = formed([&] { return s.SSQ / df; });
    for (int v = 0; v < s.NP; ++v) {
        const int k = s.iv[v];
        const double se = formed([&] { return std::sqrt(s2 * Ninv[v][v]); });
        WriteCoefficientRow(s, k, s.C[k], se, tp);
    }
    // The whole matrix the column comes from; a coefficient held constant has no variance.
    s.Vcoef = NewMatrix(s.NC, s.NC);
    for (int u = 0; u < s.NP; ++u)
        for (int v = 0; v < s.NP; ++v)
            s.Vcoef[s.iv[u]][s.iv[v]] = formed([&] { return s2 * Ninv[u][v]; });
    s.dfCoef = df;
}

namespace {

// Weighted mean Σ w̃ᵢ·vᵢ of one regressor, corrected by a second pass over the deviations from
// the first estimate: the centred regressors below are formed about it.
template <class V>
double weightedMean(const TFitState& s, V value) {
    const std::size_t n = static_cast<std::size_t>(std::max(s.NS, 0));
    const double* w = s.Wt.data();
    const double first = Sum4(n, [&](std::size_t i) { return w[i] * value(static_cast<int>(i)); });
    return first +
           Sum4(n, [&](std::size_t i) { return w[i] * (value(static_cast<int>(i)) - first); });
}

// Below this fraction of its own length left after the previous columns, a centred regressor
// counts as dependent on them, as in the least-squares solver.
constexpr double kDependentFraction = 1e-14;

}  // namespace

void FillLinearCoefficientStats(TFitState& s) {
    const int n = s.NS;
    const int q = s.idEq == 0 ? s.ni : s.NC - 1;
    auto reg = [&](int i, int k) { return s.idEq == 0 ? s.X(i, k) : LangPower(s.X(i, 1), k); };
    std::vector<double> mu(static_cast<std::size_t>(q), 0.0);
    // S = ZᵀZ with Z the centred, weighted regressors: Z[i][k] = √w̃ᵢ·(regressor k − μk).
    // Inverting S itself would square the condition number of Z, which for a polynomial of
    // high degree leaves no correct digit; with Z = Q·R, S⁻¹ = R⁻¹·R⁻ᵀ, so that
    // (S⁻¹)kk is the squared length of row k of R⁻¹ and μᵀS⁻¹μ = ‖R⁻ᵀμ‖².
    std::vector<double> sinvDiag(static_cast<std::size_t>(q), kNaN);
    double quad = q == 0 ? 0.0 : kNaN;
    // R⁻¹ (upper triangular) and R⁻ᵀμ, kept for the whole covariance matrix below.
    TMatrix Rinv;
    std::vector<double> v;
    if (q > 0) {
        FpGuard guard;
        TMatrix Z = NewMatrix(std::max(n, 0), q);
        std::vector<double> length(static_cast<std::size_t>(q), 0.0);
        for (int k = 0; k < q; ++k) {
            mu[k] = weightedMean(s, [&](int i) { return reg(i, k + 1); });
            double ss = 0;
            for (int i = 0; i < n; ++i) {
                Z[i][k] = s.Wt2[i] * (reg(i, k + 1) - mu[k]);
                ss += Z[i][k] * Z[i][k];
            }
            length[k] = std::sqrt(ss);
        }
        TMatrix R;
        bool factored = guard.test() == FpKind::None && HouseholderR(n, q, Z, R);
        for (int k = 0; factored && k < q; ++k)
            if (!(std::fabs(R[k][k]) > kDependentFraction * length[k])) factored = false;
        if (factored) {
            // Column j of R⁻¹ by back-substitution; its squares add to the diagonal of S⁻¹.
            std::fill(sinvDiag.begin(), sinvDiag.end(), 0.0);
            Rinv = NewMatrix(q, q);
            std::vector<double> col(static_cast<std::size_t>(q));
            for (int j = 0; j < q; ++j) {
                for (int i = j; i >= 0; --i) {
                    double a = i == j ? 1.0 : 0.0;
                    for (int l = i + 1; l <= j; ++l) a -= R[i][l] * col[l];
                    col[i] = a / R[i][i];
                    Rinv[i][j] = col[i];
                    sinvDiag[i] += col[i] * col[i];
                }
            }
            // R⁻ᵀμ by forward substitution.
            v.assign(static_cast<std::size_t>(q), 0.0);
            double vv = 0;
            for (int i = 0; i < q; ++i) {
                double a = mu[i];
                for (int l = 0; l < i; ++l) a -= R[l][i] * v[l];
                v[i] = a / R[i][i];
                vv += v[i] * v[i];
            }
            quad = vv;
            if (guard.test() != FpKind::None) {
                std::fill(sinvDiag.begin(), sinvDiag.end(), kNaN);
                quad = kNaN;
                Rinv.clear();
            }
        }
    }
    const int df = n - s.NC;
    const TTPoints tp(df, s.CL);
    const double s2 = formed([&] { return s.SSQ / df; });
    // With the raw weights wᵢ = Wsum·w̃ᵢ, the weighted least-squares covariance of the
    // coefficients is σ̂²·(XᵀWX)⁻¹ with σ̂² = Σwᵢrᵢ²/df = Wsum·s²; its intercept element is
    // σ̂²·(1/Σwᵢ + μᵀ(Wsum·S)⁻¹μ) and its slope block σ̂²·(Wsum·S)⁻¹ = s²·S⁻¹.
    const double se0 =
        formed([&] { return std::sqrt((1.0 / s.Wsum + quad / s.Wsum) * s2 * s.Wsum); });
    WriteCoefficientRow(s, 0, s.C[0], se0, tp);
    for (int k = 1; k <= q && k < s.NC; ++k) {
        const double d = sinvDiag[k - 1];
        const double se = std::isfinite(d) ? formed([&] { return std::sqrt(s2 * d); }) : kNaN;
        WriteCoefficientRow(s, k, s.C[k], se, tp);
    }
    // The whole covariance s²·(XᵀW̃X)⁻¹ in the same terms: the slopes s²·S⁻¹ with
    // S⁻¹ = R⁻¹R⁻ᵀ, their covariance with the intercept −s²·S⁻¹μ = −s²·R⁻¹(R⁻ᵀμ), and the
    // intercept's variance as above. NaN throughout where the columns were dependent.
    const int nc = std::min(s.NC, q + 1);
    s.Vcoef.assign(static_cast<std::size_t>(s.NC), std::vector<double>(static_cast<std::size_t>(s.NC), kNaN));
    if (!Rinv.empty() || q == 0) {
        s.Vcoef[0][0] = formed([&] { return s2 * (1 + quad); });
        for (int k = 1; k < nc; ++k) {
            double w = 0;
            for (int j = k - 1; j < q; ++j) w += Rinv[k - 1][j] * v[j];
            s.Vcoef[0][k] = s.Vcoef[k][0] = formed([&] { return -s2 * w; });
            for (int l = k; l < nc; ++l) {
                double a = 0;
                for (int j = std::max(k, l) - 1; j < q; ++j) a += Rinv[k - 1][j] * Rinv[l - 1][j];
                s.Vcoef[k][l] = s.Vcoef[l][k] = formed([&] { return s2 * a; });
            }
        }
    }
    s.dfCoef = df;
}

void FillAnova(TFitState& s) {
    auto& A = s.tables.ANOVA;
    if (A.empty()) SetUpResultTables(s.tables, s.levelPercent);
    const int c = s.NP - 1, e = s.NS - s.NP;
    A[1][1] = FormatInt(c);
    A[2][1] = FormatInt(e);
    A[1][2] = CellGeneral(formed([&] { return s.SSR * s.Wsum; }));
    A[2][2] = CellGeneral(formed([&] { return s.SSQ * s.Wsum; }));
    A[1][3] = s.NP == 1 ? std::string(fit_text::kNotPossible)
                        : CellGeneral(formed([&] { return s.Wsum * s.SSR / c; }));
    A[2][3] = CellGeneral(formed([&] { return s.Wsum * s.SSQ / e; }));
    A[1][4] = s.FValue < 0 ? std::string(fit_text::kNotPossible) : CellGeneral(s.FValue);
    A[1][5] = AnovaP(s.FValue, c, e);
    TAnovaNumbers& an = s.numbers.anova;
    an.dfReg = c;
    an.dfRes = e;
    an.ssReg = formed([&] { return s.SSR * s.Wsum; });
    an.ssRes = formed([&] { return s.SSQ * s.Wsum; });
    an.msReg = s.NP == 1 ? kNaN : formed([&] { return s.Wsum * s.SSR / c; });
    an.msRes = formed([&] { return s.Wsum * s.SSQ / e; });
    an.F = s.FValue < 0 ? kNaN : s.FValue;
    // Beyond the 0.001 point, as for the coefficients, 1 - P(F <= f) is rounding: the tail directly.
    if (s.FValue < 0) {
        an.P = kNaN;
    } else {
        const double tail = UpperTailF(s.FValue, c, e);
        an.P = tail < 1e-3 ? tail : formed([&] { return QF(s.FValue, c, e); });
    }
}

}  // namespace curvalon
