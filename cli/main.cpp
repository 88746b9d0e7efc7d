// curvalon-cli: the program's core without a window.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "app/AppTexts.h"
#include "support/Prompter.h"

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
        "      --predict \"x1[,x2...][;...]\"             ... and predict y with SE, confidence and\n"
        "                                              prediction intervals at those points\n"
        "      --init auto[:v,v,...]                   start values estimated from the data (printed\n"
        "                                              on standard error, JSON \"start\"); the values\n"
        "                                              after auto: are kept for --const coefficients\n"
        "  fit A.csv [B.csv ...] --y 2-97 [--jobs N] [--summary FILE.csv]\n"
        "                                              fit each y column of each file, in parallel;\n"
        "                                              JSON Lines with --json, else a summary table\n"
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
    using Command = int (*)(const std::vector<std::string>&);
    const struct {
        const char* name;
        Command run;
    } commands[] = {{"eval", curvalon::cli::RunEval},       {"derive", curvalon::cli::RunDerive},
                    {"fit", curvalon::cli::RunFit},         {"run", curvalon::cli::RunRun},
                    {"spline", curvalon::cli::RunSpline},   {"kendall", curvalon::cli::RunKendall},
                    {"anova", curvalon::cli::RunAnova}};
    for (const auto& c : commands) {
        if (cmd != c.name) continue;
        // Whatever a command could not finish ends it with a reason, never with an abort.
        try {
            return c.run(args);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "message: %s\n", curvalon::app_text::kOutOfMemory);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "message: %s\n", curvalon::StderrPrompter::escapeLine(e.what()).c_str());
        }
        std::fflush(stdout);
        return curvalon::cli::kExitFailed;
    }
    std::fprintf(stderr, "curvalon-cli: unknown command '%s'\n", cmd.c_str());
    usage(stderr);
    return 2;
}
