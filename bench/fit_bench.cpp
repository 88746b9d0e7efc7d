// Fitting the logistic model C0/(1+EXP(C1-C2*X1)) to 10^6 observations: as the user's formula
// with finite differences, with typed and with generated derivative formulas, as catalogue
// model 2 (closed form; finite differences and derivative formulas), and as a minimal
// hand-written Gauss–Newton with the analytic Jacobian (the baseline). Each iteration of a
// benchmark is one whole fit from the same start.
// Run one benchmark per process (--benchmark_filter) to read its peak resident set size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <random>
#include <vector>

#include "HandFit.h"
#include "formula/Derivative.h"
#include "formula/EquCurves.h"
#include "formula/FormulaEngine.h"
#include "regression/Fit.h"
#include "regression/Statistics.h"
#include "support/Prompter.h"

using namespace curvalon;

namespace {

constexpr std::size_t kN = 1000000;
const std::vector<double> kTrue = {10.0, 2.0, 0.5};
const std::vector<double> kStart = {9.0, 1.5, 0.6};
// Convergence: every step component at most this (the fit's tolerance per coefficient and the
// baseline's stop rule alike). Far below the statistical precision of 10^6 observations, and
// clear of the rounding floor where a step no longer changes the sum of squares reliably.
constexpr double kTol = 1e-5;

struct Data {
    std::vector<double> x, y;
};
const Data& data() {
    static Data d = [] {
        Data made;
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> u(0.0, 10.0);
        std::normal_distribution<double> e(0.0, 0.05);
        made.x.resize(kN);
        made.y.resize(kN);
        for (std::size_t i = 0; i < kN; ++i) {
            made.x[i] = u(rng);
            made.y[i] = kTrue[0] / (1 + std::exp(kTrue[1] - kTrue[2] * made.x[i])) + e(rng);
        }
        return made;
    }();
    return d;
}

double peakMB() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss / 1024.0;
}

FormulaEngine& engine() {
    static FormulaEngine e;
    return e;
}

// generated: the user's formula with the derivative formulas the program writes for it.
void runFit(benchmark::State& st, int idEq, bool analytic, bool generated = false) {
    const auto& d = data();
    TFitState s;
    SetObservations(s, d.y, d.x, 1, std::vector<double>(kN, 1.0));
    s.engine = &engine();
    SetUpResultTables(s.tables, 5);
    s.idEq = idEq;
    s.NC = 3;
    if (idEq == 9) s.Equ = engine().ReformFunc("C0/(1+EXP(C1-C2*X1))");
    s.DerivFunc = CatalogueDerivFuncs(2, 3);
    if (generated) s.DerivFunc = MakePDerivFormulas(engine(), s.Equ, 2, 1).formulas;
    s.isAutoDerivative = !analytic;
    s.ConstChecked.assign(3, false);
    s.SetFreeCoefficients();
    s.dC.assign(3, 1e-6);
    s.TolC.assign(3, kTol);
    SetCoefficientRowCount(s.tables, 3);
    int its = 0;
    for (auto _ : st) {
        s.C = kStart;
        s.isCalStop = false;
        const TFitOutcome o = MarquardtFit(s);
        if (o.status != TFitStatus::fsConverged) st.SkipWithError("fit did not converge");
        its = o.iterations;
    }
    st.counters["iterations"] = its;
    st.counters["C2"] = s.C[2];
    st.counters["peak_MB"] = peakMB();
    st.counters["obs_arrays_MB"] = 4.0 * kN * sizeof(double) / (1024.0 * 1024.0);  // y, x, Wt, Wt2
}

void BM_HandWrittenGaussNewton(benchmark::State& st) {
    const auto& d = data();
    std::vector<double> r(kN);
    int its = 0;
    double c2 = 0;
    for (auto _ : st) {
        double C[3] = {kStart[0], kStart[1], kStart[2]};
        for (its = 1; its <= 100; ++its) {
            double N[3][3] = {}, g[3] = {};
            for (std::size_t i = 0; i < kN; ++i) {
                const double e = std::exp(C[1] - C[2] * d.x[i]);
                const double q = 1 / (1 + e);
                const double res = d.y[i] - C[0] * q;
                const double j[3] = {q, -C[0] * e * q * q, C[0] * d.x[i] * e * q * q};
                for (int a = 0; a < 3; ++a) {
                    g[a] += j[a] * res;
                    for (int b = 0; b <= a; ++b) N[a][b] += j[a] * j[b];
                }
            }
            double dlt[3];
            handfit::CholeskySolve3(N, g, dlt);
            bool done = true;
            for (int a = 0; a < 3; ++a) {
                C[a] += dlt[a];
                if (std::fabs(dlt[a]) > kTol) done = false;
            }
            if (done) break;
        }
        c2 = C[2];
        benchmark::DoNotOptimize(C);
    }
    st.counters["iterations"] = its;
    st.counters["C2"] = c2;
    st.counters["peak_MB"] = peakMB();
}

void BM_UserFormulaNumeric(benchmark::State& st) { runFit(st, 9, false); }
void BM_CatalogueNumeric(benchmark::State& st) { runFit(st, 2, false); }
void BM_CatalogueDerivFormulas(benchmark::State& st) { runFit(st, 2, true); }
void BM_UserFormulaDerivFormulas(benchmark::State& st) { runFit(st, 9, true); }
void BM_UserFormulaGeneratedDerivs(benchmark::State& st) { runFit(st, 9, true, true); }

}  // namespace

BENCHMARK(BM_HandWrittenGaussNewton)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UserFormulaNumeric)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CatalogueNumeric)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CatalogueDerivFormulas)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UserFormulaDerivFormulas)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UserFormulaGeneratedDerivs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
