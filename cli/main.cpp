// curvalon-cli: the program's core without a window.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "BatchFit.h"
#include "CliCommands.h"
#include "CliOutput.h"
#include "app/AppTexts.h"
#include "support/Prompter.h"
#include "support/Version.h"

namespace {
// The whole usage. The manual page curvalon-cli(1) documents the same commands and options; a
// test compares the two lists.
void usage(FILE* f) {
    // The stream is stdout for an explicit help request, which exits 0, and stderr for a missing
    // or unknown command, which exits 2.
    std::fputs(
        "usage: curvalon-cli COMMAND [arguments]\n"
        "       curvalon-cli --help | --version\n"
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
        "data source and read settings (fit, spline, kendall, anova):\n"
        "  --sheet NAME            the sheet of an .xlsx/.xls workbook\n"
        "  --burst N               the burst of an SDF or TSD file (from 0)\n"
        "  --convert-old           convert an old-format SDF file in place (also run);\n"
        "                          without it the file is read as it is\n"
        "  --y COL                 column of y (1); fit: a list or ranges for many data sets\n"
        "  --x COL[,COL...]        columns of x1 ... xm (2, 3, ...)\n"
        "  --y-formula F           formula of y (\"Y\")\n"
        "  --x-formula F[;F...]    formulas of x1 ... xm (\"x\")\n"
        "  --weight F              weight formula (\"1\")\n"
        "  --skip N                data rows skipped at the head (1)\n"
        "  --step N                distance between rows read (1)\n"
        "  --last N                row number of the last row read; below 1 to the end (-1)\n"
        "  --where CONDITION       rows read only where the condition holds\n"
        "  --var F[;F...]          variables V1, V2, ... defined from the columns\n"
        "\n"
        "model and conditions (fit):\n"
        "  --model ID|FORMULA      0-8 a built-in model, or an equation in C0 ... and X1 ... (0)\n"
        "  --m M                   number of x for model 0, degree for model 1 (1)\n"
        "  --init v,...|auto[:v,...] initial values of C0, C1, ... (1), or estimated from the data\n"
        "  --const i,...           coefficients held constant (from 0)\n"
        "  --tol v[,v...]          convergence tolerances, one for all or one each (0.000001)\n"
        "  --increment v           initial increment of the approximate derivatives (0.000001)\n"
        "  --derivative numeric|formula  approximate derivatives or derivative formulas\n"
        "  --deriv F;F;...         derivative formulas dy/dC0; dy/dC1; ... of an equation\n"
        "  --lambda-max L          upper limit of lambda (2500)\n"
        "  --max-iter N            maximum number of iterations (100)\n"
        "  --level P               significance level in percent (5)\n"
        "  --optimise-start        optimise the initial values first (model 5)\n"
        "\n"
        "spline:\n"
        "  --method bayes|cubic    Bayesian smoothing spline or cubic spline (bayes)\n"
        "  --intervals ND          knot intervals of the Bayesian spline (100)\n"
        "  --points Np             the curve gets Np + 1 points (500)\n"
        "  --range MIN,MAX         range of x of the curve\n"
        "\n"
        "kendall:\n"
        "  --exact                 for fewer than 12 points, the exact permutation probability\n"
        "\n"
        "anova:\n"
        "  --breaks \"b,b,...;b,...\" break values of the levels of x1; x2; ...\n"
        "  --levels FILE.lsv       the break values from a level file\n"
        "\n"
        "output (fit, run, spline, kendall, anova):\n"
        "  --json                  one JSON object instead of the text\n",
        f);
    // The prediction, export and batch help texts are appended after the built-in list and before
    // the closing note on messages and exit status.
    std::fputs(curvalon::cli::PredictHelpText(), f);
    std::fputs(curvalon::cli::ExportHelpText(), f);
    std::fputs(curvalon::cli::BatchHelpText(), f);
    std::fputs(
        "\n"
        "Message boxes are printed to standard error as 'message: <text>'.\n"
        "Exit status: 0 when the command did its job, 1 when the input was rejected or the fit\n"
        "failed, 2 for a usage error.\n",
        f);
}
}  // namespace

// The first argument chooses the command, and every argument after it is passed unchanged to that
// command's function.
int main(int argc, char** argv) {
    // With no command at all, usage goes to standard error and the exit status is 2, the
    // usage-error status that the help text documents.
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    std::string cmd = argv[1];
    // The command name itself is excluded, so each command's function sees only its own arguments.
    std::vector<std::string> args(argv + 2, argv + argc);
    // The help and version requests are checked before the command table, so "help" never reaches
    // the unknown-command branch.
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        usage(stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::printf("curvalon-cli %s\n", curvalon::kVersion);
        return 0;
    }
    using Command = int (*)(const std::vector<std::string>&);
    // The table maps each name to its function. The loop below takes the first exact match, so
    // names are case-sensitive.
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
            // The exception's text is passed through escapeLine, the same call RunCommand uses to
            // print a status text after "message: ".
            std::fprintf(stderr, "message: %s\n", curvalon::StderrPrompter::escapeLine(e.what()).c_str());
        }
        // Whatever the command already wrote to standard output is flushed before the failure
        // status is returned.
        std::fflush(stdout);
        return curvalon::cli::kExitFailed;
    }
    // An unrecognised command is named, the full usage follows on standard error, and the exit
    // status is 2.
    std::fprintf(stderr, "curvalon-cli: unknown command '%s'\n", cmd.c_str());
    usage(stderr);
    return 2;
}
