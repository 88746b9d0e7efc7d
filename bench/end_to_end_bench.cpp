// The whole path of a fit from a comma-separated file, against hand-written yardsticks on the
// same generated file (10^6 lines "y,x" of the logistic y = 10/(1+exp(2-0.5x)) with noise,
// below one header line):
//
//   BM_HandReader    the file read in one piece, every line parsed with std::from_chars
//   BM_LoadExtract   ours: open the source (the CLI's answer Yes to the 1000-line question),
//                    confirm the default read settings, extract the observations
//   BM_HandWhole     the hand reader and a hand-written Levenberg–Marquardt with the analytic
//                    Jacobian (HandFit.h)
//   BM_WholePath     ours: load and extraction as above, the logistic as a user equation with
//                    its derivative formulas, the run (the calls `curvalon-cli fit` makes)
//
// Times are wall-clock (the loader may use more than one thread). Counters: ratio = time per
// iteration / the yardstick's in this run (BM_LoadExtract against BM_HandReader,
// BM_WholePath against BM_HandWhole); keep the benchmarks in this order so that the yardstick
// runs first. peak_heap_MB = the most heap in use during an iteration.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "HandFit.h"
#include "app/Analysis.h"
#include "support/Progress.h"
#include "support/Prompter.h"

#include "HeapCount.h"

using namespace curvalon;

namespace {

constexpr long long kLines = 1000000;
const char* const kModel = "C0/(1+EXP(C1-C2*X1))";
const std::vector<std::string> kDerivs = {"1/(1+EXP(C1-C2*X1))", "-C0*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2",
                                          "C0*X1*EXP(C1-C2*X1)/(1+EXP(C1-C2*X1))^2"};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const std::string& folder() {
    static const std::string dir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "curvalon-e2e-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
        });
        return t;
    }();
    return dir;
}

const std::string& dataFile() {
    static const std::string path = [] {
        const std::string p = folder() + "/logistic.csv";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> u(0.0, 10.0);
        std::normal_distribution<double> e(0.0, 0.05);
        std::fputs("y,x\n", f);
        char buf[64];
        for (long long i = 0; i < kLines; ++i) {
            const double x = u(rng);
            const double y = 10.0 / (1 + std::exp(2.0 - 0.5 * x)) + e(rng);
            std::snprintf(buf, sizeof buf, "%.6f,%.6f\n", y, x);
            std::fputs(buf, f);
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

class YesPrompter : public Prompter {
public:
    void message(MsgKind, const std::string&) override {}
    bool question(const std::string&) override { return true; }
};

// Open, default read settings (y column 1, x column 2, one line skipped), confirm, extract.
bool loadAndExtract(TAnalysis& a) {
    std::vector<long long> masked;
    NullProgress progress;
    if (!a.rd.OpenSource(dataFile(), masked, &progress)) return false;
    a.rd.InitializeSettings(1);
    if (a.rd.Confirm() != TConfirm::Confirmed) return false;
    return a.LoadObservations();
}

// The model and conditions as `fit --model ... --deriv ... --derivative formula --init 9,1.5,0.6`.
bool setUpAndRun(TAnalysis& a, TRunOutcome& out) {
    const std::string t = a.engine.ReformFunc(kModel);
    TEquationEntry e;
    e.formulaCell = "y = " + t;
    e.dYdC = kDerivs;
    if (!a.dialog.registry.Append(e)) return false;
    a.dialog.SelectEquationNumber(static_cast<int>(a.dialog.registry.entries.size()));
    a.eq.SetUserEquation(t, "", 1);
    a.eq.view.derivMethod = TDerivMethod::dmFromFormulas;
    if (!a.SetUpCoefficients()) return false;
    const char* init[3] = {"9", "1.5", "0.6"};
    for (int k = 0; k < 3; ++k) a.initGrid[static_cast<std::size_t>(k)].init = init[k];
    NullProgress progress;
    out = a.Run(nullptr, progress);
    return out.started && a.s.isRegressOK;
}

double gHandReader = 0, gHandWhole = 0;

void finish(benchmark::State& st, double seconds, long long heapPeak, double yardstick) {
    const double per = seconds / static_cast<double>(st.iterations());
    if (yardstick > 0) st.counters["ratio"] = per / yardstick;
    st.counters["peak_heap_MB"] = static_cast<double>(heapPeak) / (1024.0 * 1024.0);
}

void BM_HandReader(benchmark::State& st) {
    dataFile();
    double secs = 0;
    long long peak = 0;
    for (auto _ : st) {
        const long long before = gHeapLive.load();
        gHeapPeak = before;
        const double t0 = now();
        handfit::Columns d;
        handfit::ReadTwoColumns(dataFile(), d);
        benchmark::DoNotOptimize(d.y.data());
        secs += now() - t0;
        peak = std::max(peak, gHeapPeak.load() - before);
        if (d.y.size() != kLines) st.SkipWithError("wrong count");
    }
    gHandReader = secs / static_cast<double>(st.iterations());
    finish(st, secs, peak, 0);
}

void BM_LoadExtract(benchmark::State& st) {
    YesPrompter yes;
    ScopedPrompter scope(yes);
    dataFile();
    double secs = 0;
    long long peak = 0;
    for (auto _ : st) {
        const long long before = gHeapLive.load();
        gHeapPeak = before;
        const double t0 = now();
        {
            TAnalysis a(folder());
            if (!loadAndExtract(a) || a.s.NS != kLines) st.SkipWithError("load failed");
            benchmark::DoNotOptimize(a.s.y.data());
        }
        secs += now() - t0;
        peak = std::max(peak, gHeapPeak.load() - before);
    }
    finish(st, secs, peak, gHandReader);
}

void BM_HandWhole(benchmark::State& st) {
    dataFile();
    double secs = 0;
    long long peak = 0;
    double c2 = 0;
    int its = 0;
    for (auto _ : st) {
        const long long before = gHeapLive.load();
        gHeapPeak = before;
        const double t0 = now();
        handfit::Columns d;
        handfit::ReadTwoColumns(dataFile(), d);
        const double start[3] = {9.0, 1.5, 0.6};
        const handfit::FitResult r = handfit::FitLogisticLM(d, start, 1e-6);
        secs += now() - t0;
        peak = std::max(peak, gHeapPeak.load() - before);
        if (!r.converged) st.SkipWithError("did not converge");
        c2 = r.C[2];
        its = r.iterations;
    }
    gHandWhole = secs / static_cast<double>(st.iterations());
    st.counters["C2"] = c2;
    st.counters["iterations"] = its;
    finish(st, secs, peak, 0);
}

void BM_WholePath(benchmark::State& st) {
    YesPrompter yes;
    ScopedPrompter scope(yes);
    dataFile();
    double secs = 0;
    long long peak = 0;
    double c2 = 0;
    int its = 0;
    for (auto _ : st) {
        const long long before = gHeapLive.load();
        gHeapPeak = before;
        const double t0 = now();
        {
            TAnalysis a(folder());
            TRunOutcome out;
            if (!loadAndExtract(a) || !setUpAndRun(a, out) || out.fit.status != TFitStatus::fsConverged)
                st.SkipWithError("fit failed");
            c2 = a.s.C.size() > 2 ? a.s.C[2] : 0;
            its = out.fit.iterations;
        }
        secs += now() - t0;
        peak = std::max(peak, gHeapPeak.load() - before);
        std::filesystem::remove(folder() + "/Equation.txt");
    }
    st.counters["C2"] = c2;
    st.counters["iterations"] = its;
    finish(st, secs, peak, gHandWhole);
}

}  // namespace

BENCHMARK(BM_HandReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_HandWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WholePath)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
