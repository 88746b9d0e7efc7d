// curvalon-cli eval: the formula engine from the command line, one formula or a batch.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"

namespace curvalon::cli {

// Splits at every sep and keeps empty fields: "a,,b" gives "a", "", "b", "x," gives "x", "", and
// "" gives one empty field, so the result is never empty.
std::vector<std::string> SplitFields(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t c = s.find(sep, start);
        out.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return out;
}

// Each field must be read by strtod to its end (strtod skips leading whitespace; trailing text
// fails), and an empty field as in "1,,2" or "1," fails. On false, out may hold the values read
// before the bad field.
bool ParseNumberList(const std::string& text, std::vector<double>& out) {
    out.clear();
    if (text.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        std::size_t c = text.find(',', start);
        std::string field = text.substr(start, c == std::string::npos ? std::string::npos : c - start);
        char* end = nullptr;
        errno = 0;
        double v = std::strtod(field.c_str(), &end);
        if (field.empty() || end != field.c_str() + field.size()) return false;
        out.push_back(v);
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return true;
}

namespace {

// The word after "error " in a batch reply; None gives "none".
const char* kindWord(FormulaErrorKind k) {
    switch (k) {
    case FormulaErrorKind::Format: return "format";
    case FormulaErrorKind::Calc: return "calc";
    case FormulaErrorKind::Fp: return "fp";
    case FormulaErrorKind::Range: return "range";
    case FormulaErrorKind::None: break;
    }
    return "none";
}

// 17 significant digits, enough for the double to read back unchanged.
std::string num17(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The whole text must be a decimal within int range; errno catches values too large for long.
bool parseInt(const std::string& s, int& v) {
    char* end = nullptr;
    errno = 0;
    long x = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || end != s.c_str() + s.size() || errno || x < -2147483647L - 1 || x > 2147483647L) return false;
    v = static_cast<int>(x);
    return true;
}

// One request line of the batch; returns the output line.
std::string batchLine(FormulaEngine& eng, const std::string& line) {
    // f is never empty because SplitFields returns at least one field, so f[0] is a valid read
    // even for an empty line.
    std::vector<std::string> f = SplitFields(line, '\t');
    const std::string& op = f[0];
    try {
        if (op == "n" && f.size() >= 2) {
            // line.substr(2) takes everything after the op letter and its tab, so for n, r and p
            // the formula may itself contain tabs.
            std::string t = eng.ReformFuncCommon(line.substr(2));
            return t.empty() ? "empty" : "ok " + t;
        }
        if (op == "r" && f.size() >= 2) {
            std::string t = eng.ReformFunc(line.substr(2));
            if (t.empty()) return "empty";
            // The reply holds the rewritten formula, then NP and ni, separated by spaces.
            return "ok " + t + " " + std::to_string(eng.NP) + " " + std::to_string(eng.ni);
        }
        if (op == "p" && f.size() >= 2) {
            std::string t = line.substr(2);
            return std::to_string(FormulaEngine::CountPrm(t)) + " " + std::to_string(FormulaEngine::CountNumExpItem(t));
        }
        if (op == "k" && f.size() == 4) {
            int cmax, xmax;
            if (!parseInt(f[2], cmax) || !parseInt(f[3], xmax)) return "error usage";
            try {
                // Fields: formula, largest constant number, largest variable number.
                return eng.CheckFunc(f[1], cmax, xmax) ? "true" : "false";
            } catch (const FormulaError&) {
                return "false";  // too many slots or MIN/MAX arguments: the formula cannot be used
            }
        }
        if (op == "f" && f.size() == 4) {
            std::vector<double> X, C;
            if (!ParseNumberList(f[2], X) || !ParseNumberList(f[3], C)) return "error usage";
            try {
                return "ok " + num17(eng.Func(f[1], X, C));
            } catch (const FormulaError& e) {
                return std::string("error ") + kindWord(e.kind);
            }
        }
        if (op == "q" && f.size() == 5) {
            std::vector<double> X, C;
            if (!ParseNumberList(f[2], X) || !ParseNumberList(f[3], C)) return "error usage";
            // The condition texts arrive in one field, separated by the unit separator 0x1f.
            std::vector<std::string> T = SplitFields(f[4], '\x1f');
            bool isErr = false;
            try {
                bool r = eng.isConditional(f[1], T, X, C, isErr);
                return std::string(r ? "true" : "false") + (isErr ? " iserr" : "");
            } catch (const FormulaError& e) {
                return std::string("error ") + kindWord(e.kind);
            }
        }
    } catch (const std::exception&) {
        // Any std::exception not caught above gives "error usage".
        return "error usage";
    }
    // An unknown op or a wrong field count.
    return "error usage";
}

// "-" reads standard input. Each input line gives one output line, an empty line included ("error
// usage"), and one engine serves all lines.
int evalBatch(const std::string& file) {
    FormulaEngine eng;
    std::istream* in = &std::cin;
    std::ifstream fin;
    if (file != "-") {
        // Binary mode keeps the CR of a CR LF line, removed in the loop below.
        fin.open(file, std::ios::binary);
        if (!fin) {
            std::fprintf(stderr, "curvalon-cli: cannot open %s\n", file.c_str());
            return kExitFailed;
        }
        in = &fin;
    }
    std::string line, out;
    while (std::getline(*in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out = batchLine(eng, line);
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
        // Standard error is flushed after each reply, so messages written for this line are out
        // before the next line is handled.
        std::fflush(stderr);
    }
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace

int RunEval(const std::vector<std::string>& args) {
    StderrPrompter pr;
    ScopedPrompter scope(pr);
    // Batch mode only when --batch and its file are the only two arguments.
    if (args.size() == 2 && args[0] == "--batch") return evalBatch(args[1]);
    std::string formula;
    std::vector<double> X, C;
    bool haveFormula = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A trailing --x or --c with no value after it is taken as the formula.
        if ((a == "--x" || a == "--c") && i + 1 < args.size()) {
            if (!ParseNumberList(args[++i], a == "--x" ? X : C)) {
                std::fprintf(stderr, "curvalon-cli: bad number list '%s'\n", args[i].c_str());
                return kExitUsage;
            }
        } else if (!haveFormula) {
            formula = a;
            haveFormula = true;
        } else {
            std::fprintf(stderr, "usage: curvalon-cli eval FORMULA [--x v,v,...] [--c v,v,...] | --batch FILE\n");
            return kExitUsage;
        }
    }
    if (!haveFormula) {
        std::fprintf(stderr, "usage: curvalon-cli eval FORMULA [--x v,v,...] [--c v,v,...] | --batch FILE\n");
        return kExitUsage;
    }
    FormulaEngine eng;
    // Rewritten as the batch op n does; an empty result ends with exit 1.
    std::string t = eng.ReformFuncCommon(formula);
    if (t.empty()) {
        std::fprintf(stderr, "curvalon-cli: empty formula\n");
        return kExitFailed;
    }
    try {
        // The value goes to standard output with 17 significant digits; a FormulaError's text goes
        // there too, with exit 1.
        std::printf("%.17g\n", eng.Func(t, X, C));
        return kExitOk;
    } catch (const FormulaError& e) {
        std::printf("%s\n", e.what());
        return kExitFailed;
    }
}

}  // namespace curvalon::cli
