// curvalon-cli derive: the derivative formulas the program generates for a regression equation.
#include <cstdio>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "formula/Derivative.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"

namespace curvalon::cli {

int RunDerive(const std::vector<std::string>& args) {
    StderrPrompter pr;
    ScopedPrompter scope(pr);
    if (args.size() != 1 || (args[0].size() > 1 && args[0].rfind("--", 0) == 0)) {
        std::fprintf(stderr, "usage: curvalon-cli derive FORMULA\n");
        return kExitUsage;
    }
    FormulaEngine eng;
    // Read as the equation dialog reads a regression equation (its messages included).
    const std::string t = eng.ReformFunc(args[0]);
    if (t.empty()) return kExitFailed;
    const TPDerivFormulas d = MakePDerivFormulas(eng, t, eng.NP - 1, eng.ni);
    if (!d.ok()) {
        // The messages the equation dialog shows; no partial list on standard output.
        for (const std::string& m : d.failures) pr.message(MsgKind::Error, m);
        return kExitFailed;
    }
    for (const std::string& f : d.formulas) std::printf("%s\n", f.c_str());
    return kExitOk;
}

}  // namespace curvalon::cli
