// A 10^6-line, 4-column comma-separated file (written to a temporary file here) read in
// streamed mode with every observation extracted (y = LN(A1), x1 = A2*2+1, weight 1/Y, with
// and without the condition A4<0.9), against a plain loop that splits the same file and parses
// the same doubles (std::getline, split at ",", std::from_chars).
//
// Counters: ratio = CPU time / the baseline's CPU time in this run; heap_peak_kb = the most
// heap in use during the extraction (after the load), which must not grow with the file's
// length (compare the 10^5 and 10^6 line runs).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "data/ReadData.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"

#include "HeapCount.h"

using namespace curvalon;

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

const std::string& dataFile(long long lines) {
    static std::string path1, path2;
    std::string& path = lines >= 1000000 ? path1 : path2;
    if (!path.empty()) return path;
    path = (std::filesystem::temp_directory_path() / ("curvalon-bench-" + std::to_string(lines) + ".csv")).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::fputs("y,x,note,u\n", f);
    char buf[160];
    for (long long i = 1; i < lines; ++i) {
        const double x = u(rng) * 10, y = 1 + 2 * x + u(rng), v = u(rng);
        std::snprintf(buf, sizeof buf, "%.6f,%.6f,%lld,%.6f\n", y, x, i, v);
        std::fputs(buf, f);
    }
    std::fclose(f);
    std::atexit([] {
        std::error_code ec;
        if (!path1.empty()) std::filesystem::remove(path1, ec);
        if (!path2.empty()) std::filesystem::remove(path2, ec);
    });
    return path;
}

double gBaselineCpu = 0;  // per iteration, of the 10^6-line baseline

void BM_PlainLoop(benchmark::State& st) {
    const std::string& path = dataFile(st.range(0));
    double cpu = 0;
    for (auto _ : st) {
        const double t0 = cpuSeconds();
        std::ifstream in(path, std::ios::binary);
        std::string line;
        double sum = 0;
        long long n = 0;
        while (std::getline(in, line)) {
            double v[4] = {0, 0, 0, 0};
            std::size_t start = 0;
            for (int c = 0; c < 4; ++c) {
                std::size_t end = line.find(',', start);
                if (end == std::string::npos) end = line.size();
                std::from_chars(line.data() + start, line.data() + end, v[c]);
                start = end + 1;
            }
            sum += v[0] + v[1] + v[3];
            ++n;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(n);
        cpu += cpuSeconds() - t0;
    }
    if (st.range(0) >= 1000000) gBaselineCpu = cpu / static_cast<double>(st.iterations());
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

class YesPrompter : public Prompter {
public:
    void message(MsgKind, const std::string&) override {}
    bool question(const std::string&) override { return true; }
};

// range(0): lines; range(1): condition on; range(2): include the load in the time.
void BM_Streamed(benchmark::State& st) {
    const std::string& path = dataFile(st.range(0));
    const bool condition = st.range(1) != 0, withLoad = st.range(2) != 0;
    YesPrompter yes;
    ScopedPrompter scope(yes);
    FormulaEngine engine;
    TReadData rd(engine);
    std::vector<long long> none;
    double cpu = 0;
    long long heapPeak = 0, obs = 0;
    auto load = [&] {
        rd.OpenSource(path, none);
        rd.Settings.YFunc = "LN(Y)";
        rd.Settings.XFunc[1] = "X*2+1";
        rd.Settings.WtFunc = "1/Y";
        rd.Settings.ConditionOn = condition;
        rd.Settings.Condition = "A4<0.9";
        rd.Confirm();
    };
    if (!withLoad) load();
    for (auto _ : st) {
        const double t0 = cpuSeconds();
        if (withLoad) load();
        const long long before = gHeapLive.load();
        gHeapPeak = before;
        rd.ReadyReadData();
        std::vector<double> x(2);
        std::vector<std::string> Str(static_cast<std::size_t>(rd.Table.ColCount()));
        std::string indx;
        double sum = 0;
        obs = 0;
        for (long long k = 1; k <= rd.nofdata; ++k) {
            double y, w;
            bool isErr;
            if (rd.get(k, y, w, x, Str, indx, isErr)) {
                sum += y * w + x[1];
                ++obs;
            }
        }
        rd.EndReadData();
        heapPeak = std::max(heapPeak, gHeapPeak.load() - before);
        benchmark::DoNotOptimize(sum);
        cpu += cpuSeconds() - t0;
    }
    if (rd.isDataSource != dsFile) st.SkipWithError("not streamed");
    const double per = cpu / static_cast<double>(st.iterations());
    if (gBaselineCpu > 0 && st.range(0) >= 1000000) st.counters["ratio"] = per / gBaselineCpu;
    st.counters["heap_peak_kb"] = static_cast<double>(heapPeak) / 1024.0;
    st.counters["observations"] = static_cast<double>(obs);
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

}  // namespace

BENCHMARK(BM_PlainLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Streamed)
    ->ArgNames({"lines", "condition", "load"})
    ->Args({1000000, 0, 0})
    ->Args({1000000, 1, 0})
    ->Args({1000000, 0, 1})
    ->Args({1000000, 1, 1})
    ->Args({100000, 1, 0})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
