// A plate of growth curves: 96 logistic curves of 100 points each (one file, x in column 1 and
// a curve per column 2..97), every one fitted with start values from the data.
//
//   BM_ScipyLoop   the yardstick: a Python loop over the 96 columns, each with p0 from the same
//                  self-start rule (C0 just above the largest y, a straight line of
//                  ln(y/(C0 − y)) on x for C1 and C2) and scipy's curve_fit; the time of the
//                  loop alone, as the script measures it (interpreter start and imports left out)
//   BM_PlateCommand  ours: the whole command `curvalon-cli fit plate.csv --y 2-97 --x 1
//                  --model 2 --init auto` as a process, start to end, with its default workers
//
// Times are wall-clock. Counter ratio = time per iteration / the yardstick's in this run (and
// cpu_ratio the same in processor time: the command's processes against the loop's); keep the
// yardstick first. Needs /usr/bin/python3 with numpy and scipy (python3-scipy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const std::string& folder() {
    static const std::string dir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "curvalon-plate-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
        });
        return t;
    }();
    return dir;
}

// The plate: curve k has height 1 + 0.01k, C1 = 3 + 0.02k, rate 0.6 + 0.003k, noise sd 0.01.
const std::string& plateFile() {
    static const std::string path = [] {
        const std::string p = folder() + "/plate.csv";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::mt19937_64 rng(96);
        std::normal_distribution<double> e(0.0, 0.01);
        std::fputs("t", f);
        for (int k = 0; k < 96; ++k) std::fprintf(f, ",w%d", k);
        std::fputs("\n", f);
        for (int i = 0; i < 100; ++i) {
            const double x = i * 0.25;
            std::fprintf(f, "%g", x);
            for (int k = 0; k < 96; ++k) {
                const double a = 1 + 0.01 * k, b = 3 + 0.02 * k, c = 0.6 + 0.003 * k;
                std::fprintf(f, ",%.6f", a / (1 + std::exp(b - c * x)) + e(rng));
            }
            std::fputs("\n", f);
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

const std::string& scipyScript() {
    static const std::string path = [] {
        const std::string p = folder() + "/loop.py";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fputs(
            "import sys, time, numpy as np\n"
            "from scipy.optimize import curve_fit\n"
            "d = np.loadtxt(sys.argv[1], delimiter=',', skiprows=1)\n"
            "def f(x, c0, c1, c2): return c0 / (1 + np.exp(c1 - c2 * x))\n"
            "t0 = time.perf_counter()\n"
            "p0 = time.process_time()\n"
            "x = d[:, 0]\n"
            "for k in range(1, d.shape[1]):\n"
            "    y = d[:, k]\n"
            "    c0 = y.max() + 0.05 * max(y.max() - y.min(), abs(y.max()))\n"
            "    q = y / c0\n"
            "    m = (q > 0) & (q < 1)\n"
            "    b, a = np.polyfit(x[m], np.log(q[m] / (1 - q[m])), 1)\n"
            "    p, _ = curve_fit(f, x, y, p0=[c0, -a, b])\n"
            "print(time.perf_counter() - t0, time.process_time() - p0)\n",
            f);
        std::fclose(f);
        return p;
    }();
    return path;
}

double yardstick = 0, yardstickCpu = 0;

// Processor time of the children that have ended (user + system).
double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void BM_ScipyLoop(benchmark::State& state) {
    const std::string cmd = "/usr/bin/python3 " + scipyScript() + " " + plateFile();
    double total = 0, cpu = 0;
    for (auto _ : state) {
        std::FILE* p = popen(cmd.c_str(), "r");
        double t = -1, c = 0;
        if (!p || std::fscanf(p, "%lf %lf", &t, &c) != 2) t = -1;
        if (p) pclose(p);
        if (t < 0) {
            state.SkipWithError("python3 with numpy and scipy is needed");
            return;
        }
        state.SetIterationTime(t);
        total += t;
        cpu += c;
    }
    yardstick = total / static_cast<double>(state.iterations());
    yardstickCpu = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScipyLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlateCommand(benchmark::State& state) {
    const std::string cmd = std::string(CURVALON_CLI_PATH) + " fit " + plateFile() +
                            " --y 2-97 --x 1 --model 2 --init auto >/dev/null 2>&1";
    double total = 0, cpu = 0;
    for (auto _ : state) {
        const double t0 = now(), c0 = ChildrenCpu();
        const int rc = std::system(cmd.c_str());
        const double t = now() - t0;
        cpu += ChildrenCpu() - c0;
        if (rc != 0) {
            state.SkipWithError("the command did not fit every curve");
            return;
        }
        state.SetIterationTime(t);
        total += t;
    }
    const double n = static_cast<double>(state.iterations());
    if (yardstick > 0) state.counters["ratio"] = total / n / yardstick;
    // The same in processor time (the command's processes against the loop's), for a machine
    // busy with other work, where waiting for a processor swamps the wall-clock figures.
    if (yardstickCpu > 0) state.counters["cpu_ratio"] = cpu / n / yardstickCpu;
}
BENCHMARK(BM_PlateCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
