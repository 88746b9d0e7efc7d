// curvalon-cli: the program's core without a window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CliCommands.h"

namespace {
void usage(FILE* f) {
    std::fputs(
        "usage: curvalon-cli COMMAND [arguments]\n"
        "\n"
        "commands:\n"
        "  eval FORMULA [--x v,v,...] [--c v,v,...]   evaluate a formula\n"
        "  eval --batch FILE|-                         evaluate a batch of engine requests\n"
        "  derive FORMULA                              derivative formulas dy/dC0, dy/dC1, ... one per line\n"
        "  fit DATA [options]                          fit a model to a data source\n"
        "  run SETTINGS.crft [--json] [exports]        run the analysis a settings file describes\n"
        "  spline DATA [options]                       smoothing spline through the observations\n"
        "  kendall DATA [options] [--exact]            Kendall's rank correlation test of y against each x\n"
        "  anova DATA [options] --breaks ...|--levels F analysis of variance over factor levels\n"
        "\n"
        "Message boxes are printed to standard error as 'message: <text>'.\n",
        f);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    std::string cmd = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        usage(stdout);
        return 0;
    }
    if (cmd == "eval") return curvalon::cli::RunEval(args);
    if (cmd == "derive") return curvalon::cli::RunDerive(args);
    if (cmd == "fit") return curvalon::cli::RunFit(args);
    if (cmd == "run") return curvalon::cli::RunRun(args);
    if (cmd == "spline") return curvalon::cli::RunSpline(args);
    if (cmd == "kendall") return curvalon::cli::RunKendall(args);
    if (cmd == "anova") return curvalon::cli::RunAnova(args);
    std::fprintf(stderr, "curvalon-cli: unknown command '%s'\n", cmd.c_str());
    usage(stderr);
    return 2;
}
