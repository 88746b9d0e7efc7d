#include "regression/StartValues.h"

#include <algorithm>
#include <ctime>
#include <cmath>
#include <exception>
#include <functional>
#include <random>
#include <set>

#include "regression/Model.h"
#include "support/FpFault.h"
#include "support/Progress.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Boxes the engine might show for a trial coefficient vector are not the user's business
// during the search: they are dropped.
class QuietPrompter : public Prompter {
public:
    void message(MsgKind, const std::string&) override {}
    bool question(const std::string&) override { return false; }
};

// Weighted least squares min ||b − A·c|| for a few columns by Householder QR; columns that
// add nothing (relative to the largest column) get coefficient 0. A is n x p column-major and
// is destroyed; b is replaced by the residual. False when nothing could be solved.
bool SmallLeastSquares(int n, int p, std::vector<double>& A, std::vector<double>& b,
                       std::vector<double>& c) {
    c.assign(static_cast<std::size_t>(p), 0.0);
    if (p == 0) return true;
    auto col = [&](int j) { return A.data() + static_cast<std::size_t>(j) * n; };
    double maxNorm = 0;
    for (int j = 0; j < p; ++j) {
        double s = 0;
        for (int i = 0; i < n; ++i) s += col(j)[i] * col(j)[i];
        maxNorm = std::max(maxNorm, std::sqrt(s));
    }
    if (!(maxNorm > 0) || !std::isfinite(maxNorm)) return false;
    std::vector<int> used;
    std::vector<double> rdiag(static_cast<std::size_t>(p), 0.0);
    std::vector<double> work(static_cast<std::size_t>(n));
    int row = 0;
    for (int j = 0; j < p && row < n; ++j) {
        double* a = col(j);
        double s = 0;
        for (int i = row; i < n; ++i) s += a[i] * a[i];
        const double norm = std::sqrt(s);
        if (!(norm > 1e-11 * maxNorm)) continue;  // dependent on the columns before it
        const double alpha = a[row] > 0 ? -norm : norm;
        // v = a[row..] − alpha·e1, reflect the remaining columns and b.
        std::copy(a + row, a + n, work.begin() + row);
        work[static_cast<std::size_t>(row)] -= alpha;
        double vv = 0;
        for (int i = row; i < n; ++i)
            vv += work[static_cast<std::size_t>(i)] * work[static_cast<std::size_t>(i)];
        auto reflect = [&](double* t) {
            double d = 0;
            for (int i = row; i < n; ++i) d += work[static_cast<std::size_t>(i)] * t[i];
            const double f = 2 * d / vv;
            for (int i = row; i < n; ++i) t[i] -= f * work[static_cast<std::size_t>(i)];
        };
        for (int k = j; k < p; ++k) reflect(col(k));
        reflect(b.data());
        rdiag[static_cast<std::size_t>(j)] = a[row];
        used.push_back(j);
        ++row;
    }
    // Back substitution over the used columns: row r of R belongs to used[r].
    const int r = static_cast<int>(used.size());
    for (int t = r - 1; t >= 0; --t) {
        const int j = used[static_cast<std::size_t>(t)];
        double v = b[static_cast<std::size_t>(t)];
        for (int u = t + 1; u < r; ++u) {
            const int k = used[static_cast<std::size_t>(u)];
            v -= col(k)[t] * c[static_cast<std::size_t>(k)];
        }
        c[static_cast<std::size_t>(j)] = v / col(j)[t];
    }
    for (int i = 0; i < r; ++i)
        b[static_cast<std::size_t>(i)] = 0;  // the residual lives below row r
    for (double v : c)
        if (!std::isfinite(v)) return false;
    return true;
}

// Solves the small symmetric system M·d = g (p x p, row-major) by Gaussian elimination with
// partial pivoting; false when singular.
bool SolveSmall(int p, std::vector<double> M, std::vector<double> g, std::vector<double>& d) {
    for (int k = 0; k < p; ++k) {
        int piv = k;
        for (int i = k + 1; i < p; ++i)
            if (std::abs(M[static_cast<std::size_t>(i * p + k)]) >
                std::abs(M[static_cast<std::size_t>(piv * p + k)]))
                piv = i;
        if (!(std::abs(M[static_cast<std::size_t>(piv * p + k)]) > 0)) return false;
        if (piv != k) {
            for (int j = 0; j < p; ++j)
                std::swap(M[static_cast<std::size_t>(k * p + j)],
                          M[static_cast<std::size_t>(piv * p + j)]);
            std::swap(g[static_cast<std::size_t>(k)], g[static_cast<std::size_t>(piv)]);
        }
        for (int i = k + 1; i < p; ++i) {
            const double f =
                M[static_cast<std::size_t>(i * p + k)] / M[static_cast<std::size_t>(k * p + k)];
            for (int j = k; j < p; ++j)
                M[static_cast<std::size_t>(i * p + j)] -=
                    f * M[static_cast<std::size_t>(k * p + j)];
            g[static_cast<std::size_t>(i)] -= f * g[static_cast<std::size_t>(k)];
        }
    }
    d.assign(static_cast<std::size_t>(p), 0.0);
    for (int i = p - 1; i >= 0; --i) {
        double v = g[static_cast<std::size_t>(i)];
        for (int j = i + 1; j < p; ++j)
            v -= M[static_cast<std::size_t>(i * p + j)] * d[static_cast<std::size_t>(j)];
        d[static_cast<std::size_t>(i)] = v / M[static_cast<std::size_t>(i * p + i)];
        if (!std::isfinite(d[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

// The model over all observations with the linear coefficients solved for given nonlinear ones
// (variable projection).
class Projection {
public:
    Projection(TFitState& s, std::vector<int> linear, std::vector<int> nonlinear,
               std::vector<double> base)
        : s_(s), ev_(s), L_(std::move(linear)), N_(std::move(nonlinear)), base_(std::move(base)) {
        n_ = s.NS;
        f_.resize(static_cast<std::size_t>(n_));
        h_.resize(static_cast<std::size_t>(n_));
    }

    const std::vector<int>& nonlinear() const { return N_; }
    const std::vector<int>& linear() const { return L_; }
    long passes = 0;

    // Model values for C; false on a failure or a value that is not finite.
    bool Eval(const std::vector<double>& C, std::vector<double>& out) {
        ++passes;
        out.resize(static_cast<std::size_t>(n_));
        try {
            ev_.Values(C.data(), 0, static_cast<std::size_t>(n_), out.data());
        } catch (const std::exception&) {
            fpClear();
            return false;
        }
        for (double v : out)
            if (!std::isfinite(v)) return false;
        return true;
    }

    // The full coefficient vector for nonlinear values theta: the linear ones solved. Returns
    // the weighted SSR (inf when it cannot be formed) and the weighted residuals in r.
    double Solve(const std::vector<double>& theta, std::vector<double>& C,
                 std::vector<double>* r = nullptr) {
        C = base_;
        for (std::size_t v = 0; v < N_.size(); ++v) C[static_cast<std::size_t>(N_[v])] = theta[v];
        for (int k : L_) C[static_cast<std::size_t>(k)] = 0;
        if (!Eval(C, h_)) return kInf;
        const int p = static_cast<int>(L_.size());
        A_.assign(static_cast<std::size_t>(n_) * p, 0.0);
        for (int j = 0; j < p; ++j) {
            const std::size_t k = static_cast<std::size_t>(L_[static_cast<std::size_t>(j)]);
            C[k] = 1;
            if (!Eval(C, f_)) return kInf;
            C[k] = 0;
            for (int i = 0; i < n_; ++i)
                A_[static_cast<std::size_t>(j) * n_ + i] =
                    s_.Wt2[static_cast<std::size_t>(i)] *
                    (f_[static_cast<std::size_t>(i)] - h_[static_cast<std::size_t>(i)]);
        }
        b_.resize(static_cast<std::size_t>(n_));
        for (int i = 0; i < n_; ++i)
            b_[static_cast<std::size_t>(i)] =
                s_.Wt2[static_cast<std::size_t>(i)] *
                (s_.y[static_cast<std::size_t>(i)] - h_[static_cast<std::size_t>(i)]);
        if (p > 0) {
            if (!SmallLeastSquares(n_, p, A_, b_, c_)) return kInf;
            for (int j = 0; j < p; ++j)
                C[static_cast<std::size_t>(L_[static_cast<std::size_t>(j)])] =
                    c_[static_cast<std::size_t>(j)];
            // The residual of the model as it will be evaluated, not of the factorisation.
            if (!Eval(C, f_)) return kInf;
            for (int i = 0; i < n_; ++i)
                b_[static_cast<std::size_t>(i)] =
                    s_.Wt2[static_cast<std::size_t>(i)] *
                    (s_.y[static_cast<std::size_t>(i)] - f_[static_cast<std::size_t>(i)]);
        }
        double ssq = 0;
        for (double v : b_) ssq += v * v;
        if (!std::isfinite(ssq)) return kInf;
        if (r) *r = b_;
        return ssq;
    }

    // Damped Gauss–Newton (Marquardt) on the nonlinear coefficients of the projected problem,
    // derivatives by forward differences. theta is improved in place; returns the SSR.
    double Refine(std::vector<double>& theta, int iterations, const std::function<bool()>& stop) {
        std::vector<double> C, r, rt, J;
        double ssq = Solve(theta, C, &r);
        const int p = static_cast<int>(N_.size());
        if (p == 0 || !std::isfinite(ssq)) return ssq;
        double lambda = 1e-3;
        std::vector<double> M, g, d, trial;
        for (int it = 0; it < iterations; ++it) {
            if (stop && stop()) break;
            // Jacobian of the projected residuals.
            J.assign(static_cast<std::size_t>(n_) * p, 0.0);
            bool ok = true;
            for (int v = 0; v < p && ok; ++v) {
                trial = theta;
                const double h =
                    1e-7 * std::max(std::abs(theta[static_cast<std::size_t>(v)]), 1e-4);
                trial[static_cast<std::size_t>(v)] += h;
                if (!std::isfinite(Solve(trial, C, &rt))) {
                    trial[static_cast<std::size_t>(v)] = theta[static_cast<std::size_t>(v)] - h;
                    if (!std::isfinite(Solve(trial, C, &rt))) {
                        ok = false;
                        break;
                    }
                    for (int i = 0; i < n_; ++i)
                        J[static_cast<std::size_t>(v) * n_ + i] =
                            (r[static_cast<std::size_t>(i)] - rt[static_cast<std::size_t>(i)]) / h;
                    continue;
                }
                for (int i = 0; i < n_; ++i)
                    J[static_cast<std::size_t>(v) * n_ + i] =
                        (rt[static_cast<std::size_t>(i)] - r[static_cast<std::size_t>(i)]) / h;
            }
            if (!ok) break;
            M.assign(static_cast<std::size_t>(p) * p, 0.0);
            g.assign(static_cast<std::size_t>(p), 0.0);
            for (int a = 0; a < p; ++a) {
                const double* ja = J.data() + static_cast<std::size_t>(a) * n_;
                for (int b = a; b < p; ++b) {
                    const double* jb = J.data() + static_cast<std::size_t>(b) * n_;
                    double sum = 0;
                    for (int i = 0; i < n_; ++i) sum += ja[i] * jb[i];
                    M[static_cast<std::size_t>(a * p + b)] =
                        M[static_cast<std::size_t>(b * p + a)] = sum;
                }
                double sum = 0;
                for (int i = 0; i < n_; ++i) sum += ja[i] * r[static_cast<std::size_t>(i)];
                g[static_cast<std::size_t>(a)] = -sum;
            }
            bool accepted = false;
            for (int tries = 0; tries < 12 && !accepted; ++tries) {
                std::vector<double> D = M;
                for (int a = 0; a < p; ++a) {
                    const double diag = M[static_cast<std::size_t>(a * p + a)];
                    D[static_cast<std::size_t>(a * p + a)] += lambda * (diag > 0 ? diag : 1e-12);
                }
                if (SolveSmall(p, D, g, d)) {
                    trial = theta;
                    for (int a = 0; a < p; ++a)
                        trial[static_cast<std::size_t>(a)] += d[static_cast<std::size_t>(a)];
                    const double s2 = Solve(trial, C, &rt);
                    if (s2 < ssq) {
                        const double gain = ssq - s2;
                        theta = trial;
                        r = rt;
                        lambda = std::max(lambda / 3, 1e-12);
                        accepted = true;
                        bool small = gain <= 1e-16 * ssq;
                        bool still = true;
                        for (int a = 0; a < p; ++a)
                            still =
                                still && std::abs(d[static_cast<std::size_t>(a)]) <=
                                             1e-10 * std::abs(theta[static_cast<std::size_t>(a)]);
                        small = small || still;
                        ssq = s2;
                        if (small) return ssq;
                        break;
                    }
                }
                lambda *= 4;
            }
            if (!accepted) break;
        }
        return ssq;
    }

private:
    TFitState& s_;
    TModelEvaluator ev_;
    std::vector<int> L_, N_;
    std::vector<double> base_;
    int n_ = 0;
    std::vector<double> f_, h_, A_, b_, c_;
};

// A weighted straight line z = a + b·t through the points with their weights; false when it is
// not determined (fewer than two distinct t).
bool Line(const std::vector<double>& t, const std::vector<double>& z, const std::vector<double>& w,
          double& a, double& b) {
    double sw = 0, st = 0, sz = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        sw += w[i];
        st += w[i] * t[i];
        sz += w[i] * z[i];
    }
    if (t.size() < 2 || !(sw > 0)) return false;
    const double mt = st / sw, mz = sz / sw;
    double stt = 0, stz = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        stt += w[i] * (t[i] - mt) * (t[i] - mt);
        stz += w[i] * (t[i] - mt) * (z[i] - mz);
    }
    if (!(stt > 0)) return false;
    b = stz / stt;
    a = mz - b * mt;
    return std::isfinite(a) && std::isfinite(b);
}

// The catalogue rules. Each returns the coefficients from the transformed straight line (the
// linear ones as the line gives them; the projection solves them again), or false when too few
// observations survive the transform.
bool CatalogueRule(const TFitState& s, std::vector<double>& C) {
    const int n = s.NS;
    std::vector<double> t, z, w;
    double ymax = -kInf, ymin = kInf;
    for (int i = 0; i < n; ++i) {
        ymax = std::max(ymax, s.y[static_cast<std::size_t>(i)]);
        ymin = std::min(ymin, s.y[static_cast<std::size_t>(i)]);
    }
    const double yrange = ymax - ymin;
    auto xi = [&](int i) { return s.x[static_cast<std::size_t>(i) * s.ni]; };
    auto yi = [&](int i) { return s.y[static_cast<std::size_t>(i)]; };
    auto wi = [&](int i) { return s.Wt[static_cast<std::size_t>(i)]; };
    auto take = [&](double tt, double zz, int i) {
        if (std::isfinite(tt) && std::isfinite(zz) && wi(i) > 0) {
            t.push_back(tt);
            z.push_back(zz);
            w.push_back(wi(i));
        }
    };
    // The asymptote of the saturating models: just beyond the largest observation, on the side
    // of the curve (a curve of negative values saturates below its smallest).
    const double asym = ymax > 0 || ymax >= -ymin ? ymax + 0.05 * std::max(yrange, std::abs(ymax))
                                                  : ymin - 0.05 * std::max(yrange, std::abs(ymin));
    double a = 0, b = 0;
    switch (s.idEq) {
    case 2:
    case 8:
        // Logistic: with C0 just beyond the largest y, ln(y/(C0 − y)) is a straight line in x:
        // C2·x − C1 (model 2) or (x − C1)/C2 (model 8).
        for (int i = 0; i < n; ++i) {
            const double q = yi(i) / asym;
            if (q > 0 && q < 1) take(xi(i), std::log(q / (1 - q)), i);
        }
        if (!Line(t, z, w, a, b) || b == 0) return false;
        if (s.idEq == 2) C = {asym, -a, b};
        else C = {asym, -a / b, 1 / b};
        return true;
    case 3:
        // Michaelis–Menten: Hanes' x/y = C1/C0 + x/C0, a straight line in x; when its slope
        // vanishes, Lineweaver–Burk's 1/y = 1/C0 + (C1/C0)·(1/x).
        for (int i = 0; i < n; ++i)
            if (yi(i) != 0) take(xi(i), xi(i) / yi(i), i);
        if (Line(t, z, w, a, b) && b != 0) {
            C = {1 / b, a / b};
            return true;
        }
        t.clear(), z.clear(), w.clear();
        for (int i = 0; i < n; ++i)
            if (yi(i) != 0 && xi(i) != 0) take(1 / xi(i), 1 / yi(i), i);
        if (!Line(t, z, w, a, b) || a == 0) return false;
        C = {1 / a, b / a};
        return true;
    case 4: {
        // Exponential rise: with C0 just beyond the largest |y|, ln(1 − y/C0) = −C1·x, a line
        // through the origin.
        const double c0 = std::abs(ymax) >= std::abs(ymin) ? ymax + 0.05 * std::abs(ymax)
                                                           : ymin - 0.05 * std::abs(ymin);
        if (c0 == 0) return false;
        double sxz = 0, sxx = 0;
        for (int i = 0; i < n; ++i) {
            const double q = 1 - yi(i) / c0;
            if (q > 0 && wi(i) > 0) {
                sxz += wi(i) * xi(i) * std::log(q);
                sxx += wi(i) * xi(i) * xi(i);
            }
        }
        if (!(sxx > 0) || sxz == 0) return false;
        C = {c0, -sxz / sxx};
        return std::isfinite(C[1]);
    }
    case 5:
        // Allometric: ln y = ln C0 + C1·ln x over the observations with x > 0 and y > 0 (the rule
        // of "初期値の最適化").
        for (int i = 0; i < n; ++i)
            if (xi(i) > 0 && yi(i) > 0) take(std::log(xi(i)), std::log(yi(i)), i);
        if (!Line(t, z, w, a, b)) return false;
        C = {std::exp(a), b};
        return std::isfinite(C[0]);
    case 6: {
        // Asymptotic regression: with the asymptote C0 a little beyond the smallest or the
        // largest y, ln|y − C0| = ln|C1| + C2·x is a straight line; both sides are tried and the
        // better projected fit is taken by the caller (the second is returned in C[3..5]).
        std::vector<double> out;
        for (double c0 : {ymin - 0.1 * yrange, ymax + 0.1 * yrange}) {
            t.clear(), z.clear(), w.clear();
            for (int i = 0; i < n; ++i) {
                const double d = std::abs(yi(i) - c0);
                if (d > 0) take(xi(i), std::log(d), i);
            }
            if (!Line(t, z, w, a, b)) return false;
            const double sign = c0 < ymin ? 1.0 : -1.0;
            out.insert(out.end(), {c0, sign * std::exp(a), b});
        }
        C = out;
        return true;
    }
    case 7:
        // Gompertz: with C0 just beyond the largest y, ln(−ln(y/C0)) = C1·C2 − C1·x.
        for (int i = 0; i < n; ++i) {
            const double q = yi(i) / asym;
            if (q > 0 && q < 1) take(xi(i), std::log(-std::log(q)), i);
        }
        if (!Line(t, z, w, a, b) || b == 0) return false;
        C = {asym, -b, a / -b};
        return true;
    default: return false;
    }
}

// The catalogue models' linearly entering coefficients.
std::vector<int> CatalogueLinear(int idEq) {
    if (idEq == 6) return {0, 1};
    return {0};
}

bool IsFree(const TFitState& s, int k) {
    return !(k < static_cast<int>(s.ConstChecked.size()) &&
             s.ConstChecked[static_cast<std::size_t>(k)]);
}

// The processor time this thread has used: the time limit counts the search's own work, so
// that a busy machine (other programs, other workers) does not cut it at another point.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

}  // namespace

std::vector<int> LinearCoefficients(TFitState& s) {
    QuietPrompter quiet;
    ScopedPrompter scope(quiet);
    std::vector<int> out;
    if (s.idEq >= 2 && s.idEq < kUserEquationIdForFit) {
        for (int k : CatalogueLinear(s.idEq))
            if (IsFree(s, k)) out.push_back(k);
        return out;
    }
    const int NC = s.NC;
    Projection P(s, {}, {}, {});
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(0.5, 1.5);
    // Two base points with coefficients of both signs; a coefficient counts as linear when the
    // model's second differences in it vanish at both, and jointly linear with the ones already
    // taken when their mixed differences vanish too.
    // Two more at the scale of the data (about the median |x| and a tenth of the range of x), where
    // a model of locations and widths in x is alive rather than underflowing.
    std::vector<double> xs(s.x.begin(), s.x.end());
    for (double& v : xs) v = std::abs(v);
    std::sort(xs.begin(), xs.end());
    const double median = xs.empty() ? 1 : xs[xs.size() / 2];
    const double range = xs.empty() ? 1 : xs.back() - xs.front();
    std::vector<std::vector<double>> bases;
    for (int b = 0; b < 4; ++b) {
        const double scale = b < 2    ? 1
                             : b == 2 ? (median > 0 ? median : 1)
                                      : (range > 0 ? range / 10 : 1);
        std::vector<double> C(static_cast<std::size_t>(NC));
        for (auto& c : C) c = scale * u(rng) * (b == 0 ? 1 : (rng() & 1 ? 1 : -1));
        bases.push_back(C);
    }
    std::vector<double> f0, f1, f2, f3;
    auto close = [](const std::vector<double>& d, const std::vector<double>& scale) {
        for (std::size_t i = 0; i < d.size(); ++i)
            if (!(std::abs(d[i]) <= 1e-8 * (scale[i] + 1e-300) + 1e-300)) return false;
        return true;
    };
    for (int k = 0; k < NC; ++k) {
        if (!IsFree(s, k)) continue;
        bool linear = true;
        // A coefficient that changes nothing at the points tried (an exponential that
        // underflows there), or where the model cannot be evaluated, proves nothing: it counts
        // as nonlinear unless it moves the model linearly somewhere.
        bool moves = false;
        for (const auto& base : bases) {
            std::vector<double> C = base;
            C[static_cast<std::size_t>(k)] = 0;
            const bool a = P.Eval(C, f0);
            C[static_cast<std::size_t>(k)] = 1.3;
            const bool b = P.Eval(C, f1);
            C[static_cast<std::size_t>(k)] = -2.1;
            const bool c = P.Eval(C, f2);
            if (!(a && b && c)) continue;  // nothing to learn where the model fails
            // f(c) = f0 + c·g: f1 − f0 = 1.3g, f2 − f0 = −2.1g.
            std::vector<double> d(f0.size()), sc(f0.size());
            for (std::size_t i = 0; i < f0.size(); ++i) {
                d[i] = (f1[i] - f0[i]) * -2.1 - (f2[i] - f0[i]) * 1.3;
                sc[i] = std::abs(f0[i]) + std::abs(f1[i]) + std::abs(f2[i]);
            }
            if (!close(d, sc)) {
                linear = false;
                break;
            }
            for (std::size_t i = 0; i < f0.size(); ++i) moves = moves || f1[i] != f0[i];
            for (int j : out) {
                C = base;
                C[static_cast<std::size_t>(k)] = 0, C[static_cast<std::size_t>(j)] = 0;
                const bool e0 = P.Eval(C, f0);
                C[static_cast<std::size_t>(k)] = 1.7;
                const bool e1 = P.Eval(C, f1);
                C[static_cast<std::size_t>(j)] = -1.1;
                const bool e2 = P.Eval(C, f3);
                C[static_cast<std::size_t>(k)] = 0;
                const bool e3 = P.Eval(C, f2);
                if (!(e0 && e1 && e2 && e3)) continue;
                for (std::size_t i = 0; i < f0.size(); ++i) {
                    d[i] = f3[i] - f1[i] - f2[i] + f0[i];
                    sc[i] = std::abs(f0[i]) + std::abs(f1[i]) + std::abs(f2[i]) + std::abs(f3[i]);
                }
                if (!close(d, sc)) {
                    linear = false;
                    break;
                }
            }
            if (!linear) break;
        }
        if (linear && moves) out.push_back(k);
    }
    return out;
}

TStartResult EstimateStartValues(TFitState& s, std::span<const double> given, Progress* progress,
                                 const TStartOptions& options) {
    TStartResult res;
    const int NC = s.NC;
    if (s.NS <= 0 || s.idEq < 2 || NC <= 0) {
        res.reason = start_text::kNeedsData;
        return res;
    }
    QuietPrompter quiet;
    ScopedPrompter scope(quiet);
    const double t0 = ThreadSeconds();
    auto elapsed = [&] { return ThreadSeconds() - t0; };
    auto cancelled = [&] { return progress && progress->isCancel(); };
    if (progress) progress->Reset(start_text::kProgressTitle);
    int lastBar = -1;
    auto bar = [&](double fraction) {
        const int p = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
        if (progress && p != lastBar) {
            lastBar = p;
            progress->BarPosition(p);
        }
    };

    std::vector<double> base(static_cast<std::size_t>(NC), 1.0);
    for (int k = 0; k < NC && k < static_cast<int>(given.size()); ++k)
        base[static_cast<std::size_t>(k)] = given[static_cast<std::size_t>(k)];
    const bool catalogue = s.idEq < kUserEquationIdForFit;
    const std::vector<int> L = LinearCoefficients(s);
    std::vector<int> N;
    for (int k = 0; k < NC; ++k)
        if (IsFree(s, k) && std::find(L.begin(), L.end(), k) == L.end()) N.push_back(k);
    Projection P(s, L, N, base);
    const int p = static_cast<int>(N.size());
    auto thetaOf = [&](const std::vector<double>& C) {
        std::vector<double> th;
        for (int k : N) th.push_back(C[static_cast<std::size_t>(k)]);
        return th;
    };
    std::vector<double> bestC;
    double best = kInf;
    std::vector<double> bestTheta;
    // Ends of equal SSR (within rounding) are the same fit under another labelling, as the two
    // exponentials of a biexponential model: the one with the smaller nonlinear coefficients,
    // in order, is taken, so the labelling does not depend on where the search happened to go.
    auto preferred = [&](double s2, const std::vector<double>& th) {
        if (!std::isfinite(best)) return std::isfinite(s2);
        if (s2 < best * (1 - 1e-9)) return true;
        if (s2 > best * (1 + 1e-9)) return false;
        // Smaller magnitudes first, then the positive of two equal magnitudes.
        for (std::size_t v = 0; v < th.size(); ++v) {
            const double a = th[v], b = bestTheta[v];
            const double scale = 1e-6 * std::max(std::abs(a), std::abs(b));
            if (std::abs(std::abs(a) - std::abs(b)) > scale) return std::abs(a) < std::abs(b);
            if (std::abs(a - b) > scale) return a > b;
        }
        return false;
    };
    auto consider = [&](std::vector<double> th, int iterations) {
        std::vector<double> C;
        const double s2 = P.Refine(th, iterations, [&] { return cancelled(); });
        if (!preferred(s2, th)) return s2;
        if (!std::isfinite(P.Solve(th, C))) return s2;
        best = s2;
        bestC = C;
        bestTheta = th;
        return s2;
    };

    if (catalogue) {
        // The model's own rule, then variable projection from it.
        std::vector<double> C;
        if (CatalogueRule(s, C)) {
            for (std::size_t off = 0; off + static_cast<std::size_t>(NC) <= C.size();
                 off += static_cast<std::size_t>(NC)) {
                std::vector<double> one(C.begin() + static_cast<std::ptrdiff_t>(off),
                                        C.begin() + static_cast<std::ptrdiff_t>(off) + NC);
                for (int k = 0; k < NC; ++k)
                    if (!IsFree(s, k))
                        one[static_cast<std::size_t>(k)] = base[static_cast<std::size_t>(k)];
                consider(thetaOf(one), 100);
            }
        }
    }
    bar(0.1);

    if (!std::isfinite(best) && !cancelled()) {
        // The search: candidate values of each nonlinear coefficient.
        std::vector<double> values = {0.0};
        for (int e = -3; e <= 3; ++e)
            values.push_back(std::pow(10.0, e)), values.push_back(-std::pow(10.0, e));
        // Values the observations suggest for a coefficient that is a location, a scale or a
        // rate of x: the quartiles of the explanatory values, their range and its reciprocal.
        std::vector<double> xs(s.x.begin(), s.x.end());
        std::sort(xs.begin(), xs.end());
        if (!xs.empty()) {
            const double range = xs.back() - xs.front();
            for (int q = 0; q <= 4; ++q)
                values.push_back(xs[(xs.size() - 1) * static_cast<std::size_t>(q) / 4]);
            if (range > 0) {
                for (double f : {range, range / 10, 1 / range, 10 / range})
                    values.push_back(f), values.push_back(-f);
            }
        }
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        std::vector<std::vector<double>> cand;  // per coefficient: the grid and the value given
        for (int v = 0; v < p; ++v) {
            std::vector<double> c = values;
            const double g = base[static_cast<std::size_t>(N[static_cast<std::size_t>(v)])];
            if (std::find(c.begin(), c.end(), g) == c.end()) c.push_back(g);
            cand.push_back(c);
        }
        // Scores of the candidates evaluated (the projected SSR), best first.
        std::vector<std::pair<double, std::vector<double>>> scored;
        std::set<std::vector<double>> seen;
        const double searchShare = 0.5 * options.timeLimit;
        // Passes the search may take: a few hundred over a large data set, more over a small one.
        const long passBudget = std::max<long>(600, static_cast<long>(3e6 / std::max(1, s.NS)));
        const long perCandidate = static_cast<long>(L.size()) + 2;
        auto score = [&](const std::vector<double>& th) {
            if (!seen.insert(th).second) return;
            std::vector<double> C;
            const double s2 = P.Solve(th, C);
            if (std::isfinite(s2)) scored.emplace_back(s2, th);
        };
        auto outOfTime = [&] { return elapsed() > searchShare || cancelled(); };
        double total = 1;
        for (const auto& c : cand) total *= static_cast<double>(c.size());
        const long maxCandidates = passBudget / perCandidate;
        if (p == 0) {
            score({});
        } else if (total <= static_cast<double>(maxCandidates)) {
            // Every combination, in a fixed order.
            std::vector<std::size_t> idx(static_cast<std::size_t>(p), 0);
            long done = 0;
            for (;;) {
                std::vector<double> th(static_cast<std::size_t>(p));
                for (int v = 0; v < p; ++v)
                    th[static_cast<std::size_t>(v)] =
                        cand[static_cast<std::size_t>(v)][idx[static_cast<std::size_t>(v)]];
                score(th);
                if ((++done & 63) == 0) {
                    bar(0.1 + 0.4 * done / total);
                    if (outOfTime()) {
                        res.timedOut = !cancelled();
                        break;
                    }
                }
                int v = 0;
                while (v < p && ++idx[static_cast<std::size_t>(v)] ==
                                    cand[static_cast<std::size_t>(v)].size())
                    idx[static_cast<std::size_t>(v++)] = 0;
                if (v == p) break;
            }
        } else {
            // Too many combinations: the value given for all, then combinations drawn with a
            // fixed seed, then sweeps that change one coefficient at a time from the best.
            std::mt19937_64 rng(options.seed);
            score(thetaOf(base));
            const long draws = maxCandidates / 2;
            for (long d = 0; d < draws; ++d) {
                std::vector<double> th(static_cast<std::size_t>(p));
                for (int v = 0; v < p; ++v) {
                    const auto& c = cand[static_cast<std::size_t>(v)];
                    th[static_cast<std::size_t>(v)] = c[static_cast<std::size_t>(rng() % c.size())];
                }
                score(th);
                if ((d & 63) == 0) {
                    bar(0.1 + 0.2 * d / static_cast<double>(draws));
                    if (outOfTime()) {
                        res.timedOut = !cancelled();
                        break;
                    }
                }
            }
        }
        if (p > 0) {
            // Sweeps from the best few distinct points: one coefficient at a time over its
            // candidates, then finer steps about the best value, while the SSR falls.
            std::sort(scored.begin(), scored.end());
            std::vector<std::vector<double>> seeds;
            for (std::size_t r = 0; r < scored.size() && seeds.size() < 4; ++r)
                seeds.push_back(scored[r].second);
            for (std::size_t sd = 0; sd < seeds.size() && !outOfTime(); ++sd) {
                std::vector<double> th = seeds[sd];
                std::vector<double> C;
                double cur = P.Solve(th, C);
                for (int sweep = 0; sweep < 4 && !outOfTime(); ++sweep) {
                    const double before = cur;
                    for (int v = 0; v < p && !outOfTime(); ++v) {
                        auto tryValue = [&](double c) {
                            std::vector<double> t2 = th;
                            t2[static_cast<std::size_t>(v)] = c;
                            if (!seen.insert(t2).second) return;
                            const double s2 = P.Solve(t2, C);
                            if (!std::isfinite(s2)) return;
                            scored.emplace_back(s2, t2);
                            if (s2 < cur) cur = s2, th = t2;
                        };
                        for (double c : cand[static_cast<std::size_t>(v)]) tryValue(c);
                        const double c0 = th[static_cast<std::size_t>(v)];
                        for (int k = -8; k <= 8 && c0 != 0; ++k)
                            if (k != 0) tryValue(c0 * std::pow(10.0, k / 8.0));
                    }
                    if (!(cur < before)) break;
                }
                bar(0.3 + 0.2 * static_cast<double>(sd + 1) / static_cast<double>(seeds.size()));
            }
        }
        std::sort(scored.begin(), scored.end());
        // Short damped runs from the best dozen distinct candidates: one whose curve is all but
        // that of a candidate taken (the weighted residuals within 1 % of the data's size) is
        // passed over, so that the dozen are not one fit in twelve guises.
        std::vector<std::vector<double>> runs, runResiduals;
        double yNorm = 0;
        for (int i = 0; i < s.NS; ++i)
            yNorm += s.Wt[static_cast<std::size_t>(i)] * s.y[static_cast<std::size_t>(i)] *
                     s.y[static_cast<std::size_t>(i)];
        yNorm = std::sqrt(yNorm);
        for (std::size_t r = 0; r < scored.size() && r < 400 && runs.size() < 12; ++r) {
            const std::vector<double>& th = scored[r].second;
            std::vector<double> C, res1;
            if (!std::isfinite(P.Solve(th, C, &res1))) continue;
            bool near = false;
            for (const auto& o : runResiduals) {
                double d = 0;
                for (std::size_t i = 0; i < o.size(); ++i) d += (o[i] - res1[i]) * (o[i] - res1[i]);
                near = near || std::sqrt(d) <= 0.01 * yNorm;
            }
            if (near) continue;
            runs.push_back(th);
            runResiduals.push_back(std::move(res1));
        }
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (cancelled()) break;
            if (r > 0 && elapsed() > options.timeLimit) {
                res.timedOut = true;
                break;
            }
            consider(runs[r], 25);
            bar(0.5 + 0.45 * static_cast<double>(r + 1) / static_cast<double>(runs.size()));
        }
        if (std::isfinite(best) && !cancelled()) consider(bestTheta, 100);
    }
    // The same fit under another labelling, taken in a fixed form: nonlinear coefficients that
    // can exchange their values (the rates of a sum of exponentials) in the order of their
    // magnitudes, and one that enters only through its square (a width) or whose sign the
    // linear ones absorb with its positive value. The same fit: the weighted residuals agree
    // to rounding.
    if (std::isfinite(best) && !cancelled()) {
        std::vector<double> C, r0, r1;
        P.Solve(bestTheta, C, &r0);
        double scale = 0;
        for (int i = 0; i < s.NS; ++i)
            scale += s.Wt[static_cast<std::size_t>(i)] * s.y[static_cast<std::size_t>(i)] *
                     s.y[static_cast<std::size_t>(i)];
        scale = std::sqrt(scale);
        auto same = [&](const std::vector<double>& th) {
            if (!std::isfinite(P.Solve(th, C, &r1))) return false;
            double d = 0;
            for (std::size_t i = 0; i < r0.size(); ++i) d += (r0[i] - r1[i]) * (r0[i] - r1[i]);
            return std::sqrt(d) <= 1e-9 * scale;
        };
        auto take = [&](const std::vector<double>& th) {
            bestTheta = th;
            best = P.Solve(th, bestC, &r0);
        };
        std::vector<double> sorted = bestTheta;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](double a, double b) { return std::abs(a) < std::abs(b); });
        if (sorted != bestTheta && same(sorted)) take(sorted);
        for (std::size_t v = 0; v < bestTheta.size(); ++v) {
            if (!(bestTheta[v] < 0)) continue;
            std::vector<double> th = bestTheta;
            th[v] = -th[v];
            if (same(th)) take(th);
        }
    }
    res.passes = P.passes;
    if (std::isfinite(best)) bar(1.0);
    if (progress) progress->Finish();
    if (cancelled()) {
        res.cancelled = true;
        res.reason = start_text::kCancelled;
        return res;
    }
    if (!std::isfinite(best)) {
        res.reason = start_text::kNotFound;
        return res;
    }
    res.ok = true;
    res.C = bestC;
    res.ssq = best;
    return res;
}

}  // namespace curvalon
