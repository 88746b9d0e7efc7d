// Evaluating C0/(1+EXP(C1-C2*X1)) for 10^6 observations: through the engine one call per
// observation, through the engine's batch, and written in C++ (the baseline).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "formula/FormulaEngine.h"

using namespace curvalon;

namespace {

constexpr std::size_t kN = 1000000;
const std::string kFormula = "C0/(1+EXP(C1-C2*X1))";
const double kC[3] = {10.0, 2.0, 0.5};

// Drawn once with a fixed seed, so all three benchmarks evaluate the same million values in [0,
// 10).
const std::vector<double>& data() {
    static std::vector<double> x = [] {
        std::vector<double> v(kN);
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> u(0.0, 10.0);
        for (auto& e : v) e = u(rng);
        return v;
    }();
    return x;
}

void BM_HandWritten(benchmark::State& st) {
    const auto& x = data();
    std::vector<double> out(kN);
    for (auto _ : st) {
        for (std::size_t i = 0; i < kN; ++i) out[i] = kC[0] / (1 + std::exp(kC[1] - kC[2] * x[i]));
        benchmark::DoNotOptimize(out.data());
        // Only the baseline forces its stores to be kept, so the compiler cannot drop the loop.
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * kN);
}

void BM_EngineOneCallPerObservation(benchmark::State& st) {
    const auto& x = data();
    std::vector<double> out(kN);
    FormulaEngine eng;
    // X[0] stays zero and X[1] carries the observation for X1; the batch below sets up the same
    // layout with columns.
    double X[2] = {0, 0};
    for (auto _ : st) {
        for (std::size_t i = 0; i < kN; ++i) {
            X[1] = x[i];
            // The formula text is passed on every call, so per-call overhead is paid a million
            // times.
            out[i] = eng.Func(kFormula, X, kC);
        }
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(st.iterations() * kN);
}

void BM_EngineBatch(benchmark::State& st) {
    const auto& x = data();
    std::vector<double> out(kN);
    FormulaEngine eng;
    const double zero = 0;
    VarColumns X;
    X.ptr = {&zero, x.data()};
    // Stride 0 repeats the single zero for every row; stride 1 steps through x.
    X.stride = {0, 1};
    VarColumns C = VarColumns::constant(kC);
    for (auto _ : st) {
        // FuncBatch returns how many rows it evaluated; anything short of kN is reported as an
        // error.
        std::size_t done = eng.FuncBatch(kFormula, kN, X, C, out.data());
        if (done != kN) st.SkipWithError("batch failed");
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(st.iterations() * kN);
}

}  // namespace

BENCHMARK(BM_HandWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineOneCallPerObservation)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
