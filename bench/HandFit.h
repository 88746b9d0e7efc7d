#pragma once
// A minimal hand-written reader and fit of the logistic y = C0 / (1 + exp(C1 - C2 x)), the
// yardstick for the whole path of the program (load, extraction, fit): the file is read in one
// piece and every line parsed with std::from_chars; Levenberg–Marquardt on the normal equations
// with the analytic Jacobian, stopping when no step component exceeds the tolerance.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace handfit {

struct Columns {
    std::vector<double> y, x;
};

// Lines "y,x" after one header line; a line that does not hold two numbers is passed over.
inline bool ReadTwoColumns(const std::string& path, Columns& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string bytes;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    bytes.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    bytes.resize(got);
    out.y.clear();
    out.x.clear();
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    bool header = true;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!eol) eol = end;
        if (header) {
            header = false;
        } else {
            double a = 0, b = 0;
            auto r1 = std::from_chars(p, eol, a);
            if (r1.ec == std::errc() && r1.ptr < eol && *r1.ptr == ',') {
                auto r2 = std::from_chars(r1.ptr + 1, eol, b);
                if (r2.ec == std::errc()) {
                    out.y.push_back(a);
                    out.x.push_back(b);
                }
            }
        }
        p = eol + 1;
    }
    return true;
}

struct FitResult {
    double C[3];
    double ssr;
    int iterations;
    bool converged;
};

inline double LogisticSsr(const Columns& d, const double C[3]) {
    double s = 0;
    for (std::size_t i = 0; i < d.x.size(); ++i) {
        const double r = d.y[i] - C[0] / (1 + std::exp(C[1] - C[2] * d.x[i]));
        s += r * r;
    }
    return s;
}

// x with A x = g for a symmetric positive definite 3×3 A given by its lower triangle.
inline void CholeskySolve3(const double A[3][3], const double g[3], double x[3]) {
    double L[3][3] = {};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b <= a; ++b) {
            double s = A[a][b];
            for (int k = 0; k < b; ++k) s -= L[a][k] * L[b][k];
            L[a][b] = a == b ? std::sqrt(s) : s / L[b][b];
        }
    double z[3];
    for (int a = 0; a < 3; ++a) {
        double s = g[a];
        for (int k = 0; k < a; ++k) s -= L[a][k] * z[k];
        z[a] = s / L[a][a];
    }
    for (int a = 2; a >= 0; --a) {
        double s = z[a];
        for (int k = a + 1; k < 3; ++k) s -= L[k][a] * x[k];
        x[a] = s / L[a][a];
    }
}

inline FitResult FitLogisticLM(const Columns& d, const double start[3], double tol, int maxIter = 100) {
    FitResult res{{start[0], start[1], start[2]}, 0, 0, false};
    double* C = res.C;
    double lambda = 1e-3;
    double ssr = LogisticSsr(d, C);
    for (int it = 1; it <= maxIter; ++it) {
        res.iterations = it;
        double N[3][3] = {}, g[3] = {};
        for (std::size_t i = 0; i < d.x.size(); ++i) {
            const double e = std::exp(C[1] - C[2] * d.x[i]);
            const double q = 1 / (1 + e);
            const double r = d.y[i] - C[0] * q;
            const double j[3] = {q, -C[0] * e * q * q, C[0] * d.x[i] * e * q * q};
            for (int a = 0; a < 3; ++a) {
                g[a] += j[a] * r;
                for (int b = 0; b <= a; ++b) N[a][b] += j[a] * j[b];
            }
        }
        for (;;) {
            // Cholesky solve of (N + λ diag N) δ = g.
            double A[3][3];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b <= a; ++b) A[a][b] = N[a][b] * (a == b ? 1 + lambda : 1);
            double dl[3];
            CholeskySolve3(A, g, dl);
            const double T[3] = {C[0] + dl[0], C[1] + dl[1], C[2] + dl[2]};
            const double s2 = LogisticSsr(d, T);
            if (s2 <= ssr) {
                bool small = true;
                for (int a = 0; a < 3; ++a) {
                    C[a] = T[a];
                    if (std::fabs(dl[a]) > tol) small = false;
                }
                ssr = s2;
                lambda = std::max(lambda / 10, 1e-12);
                if (small) {
                    res.converged = true;
                    res.ssr = ssr;
                    return res;
                }
                break;
            }
            lambda *= 10;
            if (lambda > 1e10) {
                res.ssr = ssr;
                return res;
            }
        }
    }
    res.ssr = ssr;
    return res;
}

}  // namespace handfit
