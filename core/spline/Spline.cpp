/*
 * Fits a smoothing curve to (x, y) observations and samples it on the output grid. Calculate
 * checks the settings and lays out Xest. It then hands the points to BayesSpline or CubicSpline,
 * which fill Yest through BayesAt or CubicAt and keep the state those evaluators read: ds, XCmin
 * and Abest, or xs, ys and c. On failure the previous curve is put back. The Bayesian spline tries
 * seven roughness weights v, solves a penalised band system for each and keeps the one with the
 * least ABIC; the cubic spline interpolates the sorted points with end slopes from local
 * interpolating polynomials.
 */
#include "spline/Spline.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "spline/BandSolver.h"
#include "spline/SplineTexts.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

void showError(const char* text) { prompter().message(MsgKind::Error, text); }

// The points with lo <= x <= hi, ordered by x (equal x in data order).
std::vector<std::pair<double, double>> selectSorted(int n, const double* x, const double* y,
                                                    double lo, double hi) {
    std::vector<std::pair<double, double>> pts;
    // A NaN x fails both comparisons and is left out; points with equal x stay in data order after
    // the stable sort.
    for (int j = 0; j < n; ++j)
        if (x[j] >= lo && x[j] <= hi) pts.emplace_back(x[j], y[j]);
    std::stable_sort(pts.begin(), pts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return pts;
}

}  // namespace

TQuadBasis QuadBasisAt(double x, double XCmin, double ds) {
    TQuadBasis q;
    // e counts intervals from 1, and t, the offset from the centre of interval e in units of ds,
    // lies in [-0.5, 0.5) for x >= XCmin. Example: at a centre t = 0 gives 0.125/ds, 0.75/ds and
    // 0.125/ds; for every t the three values sum to 1/ds.
    q.e = static_cast<int>(std::trunc((x - XCmin) / ds)) + 1;
    const double xc = XCmin + ds * (q.e - 0.5);
    const double t = (x - xc) / ds;
    q.value[0] = (0.5 - t) * (0.5 - t) * 0.5 / ds;
    q.value[1] = (0.75 - t * t) / ds;
    q.value[2] = (t + 0.5) * (t + 0.5) * 0.5 / ds;
    return q;
}

// Sums values[j] times the derivative at the node of the j-th Lagrange basis polynomial; the nodes
// must be distinct or a denominator is zero. Example: nodes 0 and 2 with values 1 and 5 give
// -0.5·1 + 0.5·5 = 2.
double InterpolatingSlope(std::span<const double> nodes, std::span<const double> values, int at) {
    const int n = static_cast<int>(nodes.size());
    const double xa = nodes[at];
    double slope = 0.0;
    for (int j = 0; j < n; ++j) {
        double d;  // derivative of the j-th Lagrange basis polynomial at xa
        // The node's own basis polynomial equals 1 there, so its derivative is its logarithmic
        // derivative, a sum of reciprocals.
        if (j == at) {
            d = 0.0;
            for (int k = 0; k < n; ++k)
                if (k != at) d += 1.0 / (xa - nodes[k]);
        } else {
            // Every other basis polynomial vanishes at xa, so its derivative there is the product
            // of its remaining factors over its denominator.
            double num = 1.0, den = 1.0;
            for (int k = 0; k < n; ++k) {
                if (k == j) continue;
                den *= nodes[j] - nodes[k];
                if (k != at) num *= xa - nodes[k];
            }
            d = num / den;
        }
        slope += values[j] * d;
    }
    return slope;
}

void TSpline::SetDataRange(int n, const double* x) {
    // With no observations the range keeps its previous values.
    if (n <= 0) return;
    XRmin = *std::min_element(x, x + n);
    XRmax = *std::max_element(x, x + n);
}

TSplineField TSpline::CheckSettings() const {
    auto refuse = [](const char* text, TSplineField f) {
        showError(text);
        return f;
    };
    // The checks run in this order, and only the first failure is reported.
    if (Np < 1) return refuse(spline_text::kBadPointCount, TSplineField::Points);
    if (Method == smBayes && ND < 1)
        return refuse(spline_text::kBadIntervalCount, TSplineField::Intervals);
    if (Np > kMaxPoints) return refuse(spline_text::kTooManyPoints, TSplineField::Points);
    if (Method == smBayes && ND > kMaxIntervals)
        return refuse(spline_text::kTooManyIntervals, TSplineField::Intervals);
    // Written as a negation so that a NaN bound is refused too.
    if (!(XRmin < XRmax)) return refuse(spline_text::kBadRange, TSplineField::Lower);
    return TSplineField::None;
}

bool TSpline::Calculate(int n, const double* x, const double* y, const double* /*w*/) {
    if (CheckSettings() != TSplineField::None) return false;
    // The previous curve stays in Xest/Yest until a new one has been produced.
    std::vector<double> prevX = std::move(Xest), prevY = std::move(Yest);
    Xest.assign(static_cast<std::size_t>(Np) + 1, 0.0);
    Yest.assign(Xest.size(), 0.0);
    // Np >= 1 and XRmin < XRmax hold here, so h > 0, and the last point is XRmax up to rounding.
    const double h = (XRmax - XRmin) / Np;
    for (int k = 0; k <= Np; ++k) Xest[k] = XRmin + k * h;
    const bool ok = Method == smBayes ? BayesSpline(n, x, y) : CubicSpline(n, x, y);
    // A refused calculation leaves Xest and Yest as they were before the call.
    if (!ok) {
        Xest = std::move(prevX);
        Yest = std::move(prevY);
    }
    return ok;
}

double TSpline::BayesAt(double x) const {
    const int M = static_cast<int>(Abest.size());
    const TQuadBasis q = QuadBasisAt(x, XCmin, ds);
    double s = 0.0;
    for (int a = 0; a < 3; ++a) {
        const int k = q.e - 1 + a;  // 1-based basis index
        if (k >= 1 && k <= M) s += Abest[k - 1] * q.value[a];
    }
    return s;
}

bool TSpline::BayesSpline(int n, const double* x, const double* y) {
    // The knot grid extends two intervals past each end, so ND + 4 intervals span [XCmin, XCmax].
    // Example: range 0..10 with ND = 10 gives ds = 1, XCmin = -2, XCmax = 12.
    ds = (XRmax - XRmin) / ND;
    XCmin = XRmin - 2 * ds;
    XCmax = XRmax + 2 * ds;
    trials.clear();
    bestTrial = -1;
    const auto pts = selectSorted(n, x, y, XCmin, XCmax);
    const int np = static_cast<int>(pts.size());
    nSelected = np;
    if (np == 0) {
        showError(spline_text::kBayesNoPoints);
        return false;
    }
    // Points in intervals 1 … ND+5 touch basis indices 0 … ND+6; only indices 1 … M are kept.
    const int M = ND + 6;

    // G = BᵀB and b = Bᵀy over the selected points; index k-1 holds basis function k.
    std::vector<TQuadBasis> basis(static_cast<std::size_t>(np));
    TBandMatrix G(M);
    std::vector<double> b(static_cast<std::size_t>(M), 0.0);
    for (int j = 0; j < np; ++j) {
        const TQuadBasis q = QuadBasisAt(pts[j].first, XCmin, ds);
        basis[j] = q;
        for (int a = 0; a < 3; ++a) {
            const int k = q.e - 1 + a;
            if (k < 1 || k > M) continue;
            b[k - 1] += pts[j].second * q.value[a];
            for (int a2 = 0; a2 <= a; ++a2) {
                const int k2 = q.e - 1 + a2;
                if (k2 < 1) continue;
                // Only the lower band is stored, since k - k2 = a - a2 is 0, 1 or 2; k2 <= k, so
                // only its lower bound needs a check.
                G.at(k - 1, k - k2) += q.value[a] * q.value[a2];
            }
        }
    }
    // Fitted value at selected point j from the unknowns z (z[k+1] multiplies basis k).
    auto fitted = [&](const std::vector<double>& z, int j) {
        const TQuadBasis& q = basis[j];
        double s = 0.0;
        for (int a = 0; a < 3; ++a) {
            const int k = q.e - 1 + a;
            if (k >= 1 && k <= M) s += z[k + 1] * q.value[a];
        }
        return s;
    };

    // z[k+1] is the coefficient of basis k; z[0] and z[1] enter only the roughness penalty.
    const int Mz = M + 2;
    TBandStatus firstFailure = TBandStatus::bsOk;
    std::vector<double> zBest;
    // Seven trials with v = 2^e, from 0.5 to 32.
    for (int e = -1; e <= 5; ++e) {
        TSplineTrial tr;
        tr.v = std::ldexp(1.0, e);
        const double v = tr.v;
        TBandMatrix A(Mz);
        // G moves two rows down to match the z indexing.
        for (int i = 0; i < M; ++i)
            for (int k = 0; k <= 2 && k <= i; ++k) A.at(i + 2, k) = G.at(i, k);
        // v times the sum of squared second differences of z0 … zM+1.
        for (int i = 1; i <= M; ++i) {
            // Each squared second difference adds 1, 4 and 1 to the diagonal, -2 at the two
            // neighbouring off-diagonal places (half its cross term -4) and 1 two places off.
            A.at(i - 1, 0) += v;
            A.at(i, 0) += 4 * v;
            A.at(i + 1, 0) += v;
            A.at(i, 1) -= 2 * v;
            A.at(i + 1, 1) -= 2 * v;
            A.at(i + 1, 2) += v;
        }
        std::vector<double> z(static_cast<std::size_t>(Mz), 0.0);
        // z[0] and z[1] start at zero; the other entries hold Bᵀy.
        std::copy(b.begin(), b.end(), z.begin() + 2);
        const TBandStatus st = SolveBandQuiet(A, z, -1.0);
        // A failed trial is kept with solved false. Only the first failure's reason is retained,
        // and the search goes on with the next v.
        if (st != TBandStatus::bsOk) {
            if (firstFailure == TBandStatus::bsOk) firstFailure = st;
            trials.push_back(tr);
            continue;
        }
        tr.solved = true;
        for (int j = 0; j < np; ++j) {
            const double r = pts[j].second - fitted(z, j);
            tr.SSR += r * r;
        }
        for (int i = 1; i <= M; ++i) {
            const double d2 = 2 * z[i] - z[i - 1] - z[i + 1];
            tr.R += d2 * d2;
        }
        tr.sigma2 = (tr.SSR + v * tr.R) / np;
        TBandMatrix GP = G;
        // GP is G plus v times the pentadiagonal pattern 6, -4, 1; its log-determinant enters
        // ABIC.
        for (int i = 0; i < M; ++i) {
            GP.at(i, 0) += 6 * v;
            if (i >= 1) GP.at(i, 1) -= 4 * v;
            if (i >= 2) GP.at(i, 2) += v;
        }
        tr.logDet = LogDetBand(GP);
        tr.ABIC = np * (std::log(2 * std::numbers::pi) + 1 + std::log(tr.sigma2)) + tr.logDet -
                  M * std::log(v);
        // Ties keep the earlier trial, the smaller v.
        if (bestTrial < 0 || tr.ABIC < trials[bestTrial].ABIC) {
            // trials also holds failed trials, so the index is the position this trial is about to
            // take.
            bestTrial = static_cast<int>(trials.size());
            zBest = z;
        }
        trials.push_back(tr);
    }
    if (bestTrial < 0) {
        // Every trial failed: say why once, draw nothing.
        showError(BandStatusText(firstFailure));
        return false;
    }
    // Dropping z[0] and z[1] gives Abest[k-1] as the coefficient of basis k, the layout BayesAt
    // reads.
    Abest.assign(zBest.begin() + 2, zBest.end());
    bestABIC = trials[bestTrial].ABIC;
    for (std::size_t k = 0; k < Xest.size(); ++k) Yest[k] = BayesAt(Xest[k]);
    // These residuals repeat the arithmetic of fitted for the chosen z, so stdError is
    // sqrt(SSR/np) of the best trial.
    double ssr = 0.0;
    for (int j = 0; j < np; ++j) {
        const double r = pts[j].second - BayesAt(pts[j].first);
        ssr += r * r;
    }
    stdError = std::sqrt(ssr / np);
    prompter().captioned(MsgKind::Information, spline_text::kReportCaption, ReportText());
    return true;
}

std::string TSpline::ReportText() const {
    return std::string(spline_text::kReportStdError) + FormatGeneral(stdError, 5) + "\n" +
           spline_text::kReportAbic + FormatGeneral(bestABIC, 5);
}

bool TSpline::CubicSpline(int n, const double* x, const double* y) {
    const auto pts = selectSorted(n, x, y, XRmin, XRmax);
    const int np = static_cast<int>(pts.size());
    nSelected = np;
    // Strict increase is checked before the count, so two points sharing one x report the repeated
    // x, not too few points.
    for (int i = 0; i + 1 < np; ++i) {
        if (pts[i].first >= pts[i + 1].first) {
            showError(spline_text::kEqualX);
            return false;
        }
    }
    if (np < 3) {
        showError(spline_text::kCubicTooFewPoints);
        return false;
    }
    xs.resize(pts.size());
    ys.resize(pts.size());
    for (int i = 0; i < np; ++i) {
        xs[i] = pts[i].first;
        ys[i] = pts[i].second;
    }
    // End slopes: the interpolating polynomial of the (up to) four points nearest each end.
    const int ne = std::min(4, np);
    // np >= 3 here, so each end slope comes from a quadratic or a cubic, taken at the first and
    // the last node.
    const double s0 = InterpolatingSlope(std::span(xs).first(ne), std::span(ys).first(ne), 0);
    const double sN =
        InterpolatingSlope(std::span(xs).last(ne), std::span(ys).last(ne), ne - 1);

    // Second derivatives m_i from the clamped tridiagonal system (Thomas algorithm; the system
    // is diagonally dominant, so no pivoting).
    std::vector<double> hh(np - 1), sub(np), dia(np), sup(np), rhs(np), m(np);
    // The first and last rows clamp the first derivative to s0 and sN; the inner rows make it
    // continuous at each inner point.
    for (int i = 0; i + 1 < np; ++i) hh[i] = xs[i + 1] - xs[i];
    auto slope = [&](int i) { return (ys[i + 1] - ys[i]) / hh[i]; };
    sub[0] = 0;
    dia[0] = 2 * hh[0];
    sup[0] = hh[0];
    rhs[0] = 6 * (slope(0) - s0);
    for (int i = 1; i + 1 < np; ++i) {
        sub[i] = hh[i - 1];
        dia[i] = 2 * (hh[i - 1] + hh[i]);
        sup[i] = hh[i];
        rhs[i] = 6 * (slope(i) - slope(i - 1));
    }
    sub[np - 1] = hh[np - 2];
    dia[np - 1] = 2 * hh[np - 2];
    sup[np - 1] = 0;
    rhs[np - 1] = 6 * (sN - slope(np - 2));
    for (int i = 1; i < np; ++i) {
        const double f = sub[i] / dia[i - 1];
        dia[i] -= f * sup[i - 1];
        rhs[i] -= f * rhs[i - 1];
    }
    m[np - 1] = rhs[np - 1] / dia[np - 1];
    for (int i = np - 2; i >= 0; --i) m[i] = (rhs[i] - sup[i] * m[i + 1]) / dia[i];

    c = NewMatrix(np - 1, 3);
    for (int i = 0; i + 1 < np; ++i) {
        // These coefficients give S(x_{i+1}) = y_{i+1}: the h² terms of b, c and d cancel, leaving
        // y_i + h·slope(i).
        c[i][0] = slope(i) - hh[i] * (2 * m[i] + m[i + 1]) / 6;
        c[i][1] = m[i] / 2;
        c[i][2] = (m[i + 1] - m[i]) / (6 * hh[i]);
    }
    for (std::size_t k = 0; k < Xest.size(); ++k) Yest[k] = CubicAt(Xest[k]);
    return true;
}

double TSpline::CubicAt(double x) const {
    const int np = static_cast<int>(xs.size());
    // With no spline computed, or fewer than two points, the value is 0.
    if (np < 2) return 0.0;
    // The interval whose left end is the last point <= x; the outer intervals extend outwards.
    auto it = std::upper_bound(xs.begin(), xs.end(), x);
    int i = static_cast<int>(it - xs.begin()) - 1;
    // A node gives back its data value exactly.
    if (i >= 0 && xs[i] == x) return ys[i];
    // Outside the points the first or last cubic is extrapolated. Example: xs = {0, 1, 2} and x =
    // 2.5 give i = 2, clamped to 1, t = 1.5.
    i = std::clamp(i, 0, np - 2);
    const double t = x - xs[i];
    return ys[i] + t * (c[i][0] + t * (c[i][1] + t * c[i][2]));
}

}  // namespace curvalon
