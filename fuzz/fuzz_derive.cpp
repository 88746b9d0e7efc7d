// The derivative generator: any regression equation the engine reads gives its derivative
// formulas or a refusal for each coefficient, in bounded time, and every formula given reads
// back within the same bounds. With the flag set, the derivatives of the generated formulas too
// (the second derivatives). The time is the processor time of the generator, checked here, so
// that a busy machine does not count (the run's -timeout is wall time, a backstop for a hang).
#include <time.h>

#include <string>

#include "FuzzSupport.h"
#include "formula/Derivative.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaTree.h"

using namespace curvalon;
using namespace curvalon::fuzz;

namespace {

// Each coefficient has a formula or a refusal, never both; a coefficient the formula does not
// use has the derivative 0.
void checkDerivatives(FormulaEngine& eng, const std::string& f, const TPDerivFormulas& d, int cmax,
                      int xmax) {
    const std::size_t nc = cmax < 0 ? 0 : static_cast<std::size_t>(cmax) + 1;
    const std::size_t nx = xmax < 0 ? 0 : static_cast<std::size_t>(xmax) + 1;
    FUZZ_CHECK(d.formulas.size() == nc);
    const TNodeP tree = ReadFormulaTree(eng, f, nx, nc);
    if (!tree) {
        // Unreadable: one message, no formula.
        FUZZ_CHECK(d.failures.size() == 1);
        for (const std::string& g : d.formulas) FUZZ_CHECK(g.empty());
        return;
    }
    std::size_t given = 0;
    for (std::size_t k = 0; k < nc; ++k) {
        const std::string& g = d.formulas[k];
        if (g.empty()) continue;
        ++given;
        FUZZ_CHECK(g.size() <= kFormulaMaxLength);
        FUZZ_CHECK(eng.CheckFunc(g, cmax, xmax));
        FUZZ_CHECK(ReadFormulaTree(eng, g, nx, nc) != nullptr);
        if (!UsesCoef(tree, static_cast<int>(k))) FUZZ_CHECK(g == "0");
    }
    FUZZ_CHECK(given + d.failures.size() == nc);
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Processor time one generation may take in this instrumented build (several times slower than
// a release build, where the bound is a second).
constexpr double kCpuBound = 5.0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in{data, size};
    const std::uint8_t flags = in.byte();
    const std::string raw(in.rest());

    FuzzPrompter quiet;
    ScopedPrompter scope(quiet);
    FormulaEngine eng;
    // Read as the equation dialog and `derive` read a regression equation.
    const std::string f = eng.ReformFunc(raw);
    if (f.empty()) return 0;
    const int cmax = eng.NP - 1, xmax = eng.ni;
    const double start = cpuSeconds();
    const TPDerivFormulas d = MakePDerivFormulas(eng, f, cmax, xmax);
    FUZZ_CHECK(cpuSeconds() - start < kCpuBound);
    checkDerivatives(eng, f, d, cmax, xmax);
    if (flags & 1) {
        for (const std::string& g : d.formulas) {
            if (g.empty()) continue;
            const double start2 = cpuSeconds();
            const TPDerivFormulas d2 = MakePDerivFormulas(eng, g, cmax, xmax);
            FUZZ_CHECK(cpuSeconds() - start2 < kCpuBound);
            checkDerivatives(eng, g, d2, cmax, xmax);
        }
    }
    return 0;
}
