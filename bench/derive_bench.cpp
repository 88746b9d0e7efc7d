// Generating derivative formulas for EXP(EXP(...C0*X1...)) nested 25 to 6400 deep, against
// reading the same formula into its tree (the baseline, linear in the formula). Their ratio
// stays flat when the generator is linear too; up to about 100 levels the derivative is
// given (its text grows with the square of the depth), beyond that it is refused for its length.
#include <benchmark/benchmark.h>

#include <string>

#include "formula/Derivative.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaTree.h"

using namespace curvalon;

namespace {

std::string nestedExp(int depth) {
    std::string f;
    for (int i = 0; i < depth; ++i) f += "EXP(";
    f += "C0*X1";
    f += std::string(static_cast<std::size_t>(depth), ')');
    return f + "+C1";
}

void BM_ReadTree(benchmark::State& st) {
    const std::string f = nestedExp(static_cast<int>(st.range(0)));
    FormulaEngine eng;
    for (auto _ : st) {
        eng.clearCache();
        benchmark::DoNotOptimize(ReadFormulaTree(eng, f, 2, 2));
    }
}

void BM_DeriveFormulas(benchmark::State& st) {
    const std::string f = nestedExp(static_cast<int>(st.range(0)));
    FormulaEngine eng;
    bool given = false;
    for (auto _ : st) {
        eng.clearCache();
        const TPDerivFormulas d = MakePDerivFormulas(eng, f, 1, 1);
        given = d.ok();
        benchmark::DoNotOptimize(d.formulas.data());
    }
    st.counters["given"] = given ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_ReadTree)->RangeMultiplier(4)->Range(25, 6400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeriveFormulas)->RangeMultiplier(4)->Range(25, 6400)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
