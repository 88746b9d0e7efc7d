// A small stand-alone program: reads a "y,x" file and fits the logistic with the hand-written
// Levenberg–Marquardt of HandFit.h, printing the coefficients. The whole-process yardstick for
// timing `curvalon-cli fit` on the same file.
#include <cstdio>

#include "../HandFit.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: hand_fit FILE.csv\n");
        return 2;
    }
    handfit::Columns d;
    if (!handfit::ReadTwoColumns(argv[1], d)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const double start[3] = {9.0, 1.5, 0.6};
    const handfit::FitResult r = handfit::FitLogisticLM(d, start, 1e-6);
    std::printf("n=%zu iterations=%d %s\nC0=%.7g C1=%.7g C2=%.7g SSR=%.7g\n", d.x.size(), r.iterations,
                r.converged ? "converged" : "not converged", r.C[0], r.C[1], r.C[2], r.ssr);
    return r.converged ? 0 : 1;
}
