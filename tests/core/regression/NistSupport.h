/*
 * Loads NIST StRD problems, fits them through the same fit state the program fills, and scores the
 * results in correct digits. A small JSON reader turns meta.json into a Json tree, and LoadProblem
 * pairs that tree with the observations read from data.csv. FitNonlinear and FitLinear first set
 * up a TFitState through PrepareState, then run the fit while a ScriptedPrompter captures its
 * messages, and return a Run. Scored compares a Run with the certified values through Lre.
 * ReadRecord reads the stored nonlinear accuracy table so that tests can compare new runs with it.
 */
#pragma once
// NIST StRD problems for the fit tests: a small reader of the problem folders (data.csv and
// meta.json), a runner that fits one problem the way the run driver would, and the LRE.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formula/FormulaEngine.h"
#include "regression/Fit.h"
#include "regression/Statistics.h"
#include "support/Progress.h"
#include "support/Prompter.h"

namespace curvalon::nist {

// Just enough JSON for meta.json and scipy_results.json.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    double num = 0;
    bool b = false;
    std::string str;
    std::vector<Json> arr;
    std::map<std::string, Json> obj;
    // A missing key, or a lookup on a value that is not an object, returns a shared static Null
    // value. Chained lookups such as meta["a"]["b"] therefore never throw: a missing string reads
    // as empty and a missing number as 0.
    const Json& operator[](const std::string& k) const {
        static const Json none;
        auto it = obj.find(k);
        return it == obj.end() ? none : it->second;
    }
    bool has(const std::string& k) const { return obj.count(k) != 0; }
    std::vector<double> numbers() const {
        std::vector<double> v;
        // Any element that is not a number becomes NaN, so the result keeps one entry per array
        // element.
        for (const auto& e : arr) v.push_back(e.kind == Number ? e.num : NAN);
        return v;
    }
    std::vector<std::string> strings() const {
        std::vector<std::string> v;
        // Elements that are not strings give empty strings.
        for (const auto& e : arr) v.push_back(e.str);
        return v;
    }
};

// Recursive descent over the whole text in t_, with p_ as the cursor. The input is taken to be
// well formed: nothing checks bounds, and the ',' and ':' separators are skipped without being
// tested.
class JsonParser {
public:
    explicit JsonParser(std::string t) : t_(std::move(t)) {}
    Json parse() {
        Json j = value();
        return j;
    }
private:
    void ws() { while (p_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[p_]))) ++p_; }
    Json value() {
        ws();
        Json j;
        const char c = t_[p_];
        if (c == '{') {
            j.kind = Json::Object;
            ++p_;
            ws();
            if (t_[p_] == '}') { ++p_; return j; }
            for (;;) {
                ws();
                std::string k = string();
                ws();
                ++p_;  // ':'
                j.obj[k] = value();
                ws();
                // This consumes either ',' or the closing brace; any character other than '}' is
                // treated as a comma. The array loop below works the same way with ']'.
                if (t_[p_++] == '}') break;
            }
        } else if (c == '[') {
            j.kind = Json::Array;
            ++p_;
            ws();
            if (t_[p_] == ']') { ++p_; return j; }
            for (;;) {
                j.arr.push_back(value());
                ws();
                if (t_[p_++] == ']') break;
            }
        } else if (c == '"') {
            j.kind = Json::String;
            j.str = string();
        } else if (t_.compare(p_, 4, "null") == 0) {
            // null keeps the default Kind, Null.
            p_ += 4;
        } else if (t_.compare(p_, 4, "true") == 0) {
            p_ += 4; j.kind = Json::Bool; j.b = true;
        } else if (t_.compare(p_, 5, "false") == 0) {
            p_ += 5; j.kind = Json::Bool;
        } else {
            // Anything not matched above is read with strtod, which takes the longest valid number
            // prefix and moves p_ past it.
            j.kind = Json::Number;
            char* end = nullptr;
            j.num = std::strtod(t_.c_str() + p_, &end);
            p_ = static_cast<std::size_t>(end - t_.c_str());
        }
        return j;
    }
    std::string string() {
        std::string s;
        ++p_;
        while (t_[p_] != '"') {
            if (t_[p_] == '\\') {
                ++p_;
                const char e = t_[p_];
                if (e == 'n') s += '\n';
                else if (e == 'u') { s += '?'; p_ += 4; }
                else s += e;
                ++p_;
            } else s += t_[p_++];
        }
        ++p_;
        return s;
    }
    std::string t_;
    std::size_t p_ = 0;
};

// Reads the whole file in binary mode and throws runtime_error naming the path if it cannot be
// opened.
inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string dataDir() { return std::string(CURVALON_TEST_DATA) + "/nist"; }

// y holds one value per observation; x is flat and row-major, with m regressor values per
// observation.
struct Problem {
    std::string name;
    Json meta;
    std::vector<double> y, x;
    int m = 1;
};

// For each problem folder, the text of meta.json is parsed into meta, and data.csv is read into y
// and x.
inline Problem LoadProblem(const std::string& name) {
    Problem p;
    p.name = name;
    p.meta = JsonParser(readAll(dataDir() + "/" + name + "/meta.json")).parse();
    std::istringstream in(readAll(dataDir() + "/" + name + "/data.csv"));
    std::string line;
    std::getline(in, line);
    // The header's comma count is the number of columns after y. For example, "y,x1,x2" gives m =
    // 2.
    p.m = static_cast<int>(std::count(line.begin(), line.end(), ','));
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream ls(line);
        std::string cell;
        std::getline(ls, cell, ',');
        // The first cell of each row is y and the remaining cells are appended to x. Blank lines
        // are skipped.
        p.y.push_back(std::strtod(cell.c_str(), nullptr));
        while (std::getline(ls, cell, ',')) p.x.push_back(std::strtod(cell.c_str(), nullptr));
    }
    // When the model is stated for LN(Y), y is replaced by its natural log, so the fit and its
    // certified values share one scale.
    if (p.meta["response_transform"].str == "LN(Y)")
        for (double& v : p.y) v = std::log(v);
    return p;
}

inline const std::vector<std::string>& NonlinearNames() {
    static const std::vector<std::string> v = {
        "Misra1a", "Chwirut2", "Chwirut1", "Lanczos3", "Gauss1",  "Gauss2",  "DanWood",
        "Misra1b", "Kirby2",   "Hahn1",    "Nelson",   "MGH17",   "Lanczos1", "Lanczos2",
        "Gauss3",  "Misra1c",  "Misra1d",  "Roszman1", "ENSO",    "MGH09",   "Thurber",
        "BoxBOD",  "Rat42",    "MGH10",    "Eckerle4", "Rat43",   "Bennett5"};
    return v;
}
inline const std::vector<std::string>& LinearNames() {
    static const std::vector<std::string> v = {"Norris",   "Pontius",  "NoInt1",   "NoInt2",
                                               "Filip",    "Longley",  "Wampler1", "Wampler2",
                                               "Wampler3", "Wampler4", "Wampler5"};
    return v;
}

// Fitting conditions as the initial-value page holds them.
struct Conditions {
    const char* name;
    double tol;      // 許容誤差 of every coefficient; with relativeTol, per unit of its start value
    int itmax;       // 最大繰り返し数
    double ramdamx;  // λの上限
    double dC;       // 初期微分増分
    bool relativeTol = false;
};
inline constexpr Conditions kDefault{"default", 1e-6, 100, 2500, 1e-6};
// Careful: each coefficient's tolerance set to 1e-8 of its value at the second start (the grid
// holds one per coefficient), room for many iterations and for a large damping factor.
inline constexpr Conditions kCareful{"careful", 1e-8, 1000, 1e8, 1e-6, true};

struct Run {
    TFitOutcome outcome;
    std::vector<double> C, SE;
    double SSR = NAN;
    std::vector<std::string> messages;
};

// One FormulaEngine, built on first use, is shared by every fit in the process; PrepareState
// points each state's engine at it.
inline FormulaEngine& Engine() {
    static FormulaEngine e;
    return e;
}

inline void PrepareState(TFitState& s, const Problem& p) {
    // Every observation gets weight 1.
    SetObservations(s, p.y, p.x, p.m, std::vector<double>(p.y.size(), 1.0));
    s.engine = &Engine();
    SetUpResultTables(s.tables, 5);
}

// A nonlinear problem as the user's equation. start 1 or 2; analytic: derivative formulas.
inline Run FitNonlinear(const Problem& p, int start, bool analytic, const Conditions& c) {
    TFitState s;
    PrepareState(s, p);
    s.idEq = 9;
    s.Equ = Engine().ReformFunc(p.meta["model_curvalon"].str);
    s.NC = static_cast<int>(p.meta["n_parameters"].num);
    s.C = p.meta[start == 1 ? "start1" : "start2"].numbers();
    // Derivative formulas are compiled whether or not they are used; isAutoDerivative decides
    // between them and numeric derivatives.
    for (const auto& d : p.meta["derivatives_curvalon"].strings())
        s.DerivFunc.push_back(Engine().ReformFuncCommon(d));
    s.isAutoDerivative = !analytic;
    // Filling ConstChecked with false before SetFreeCoefficients means no coefficient is held
    // constant.
    s.ConstChecked.assign(static_cast<std::size_t>(s.NC), false);
    s.SetFreeCoefficients();
    s.dC.assign(static_cast<std::size_t>(s.NC), c.dC);
    s.TolC.assign(static_cast<std::size_t>(s.NC), c.tol);
    // Each tolerance is c.tol times the size of that coefficient's start2 value, for either start,
    // with a floor of 1e-15 so that a zero start value still gets a tolerance. For example, a
    // start2 value of 500 with tol 1e-8 gives 5e-6.
    if (c.relativeTol) {
        const std::vector<double> ref = p.meta["start2"].numbers();
        for (int k = 0; k < s.NC; ++k) s.TolC[k] = std::max(c.tol * std::fabs(ref[k]), 1e-15);
    }
    s.itmax = c.itmax;
    s.ramdamx = c.ramdamx;
    SetCoefficientRowCount(s.tables, s.NC);
    ClearResultTables(s);
    // The scoped prompter stays in place for the whole fit, and its collected texts become the
    // run's messages.
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    s.isCalStop = false;
    Run r;
    r.outcome = MarquardtFit(s);
    r.C = s.C;
    r.SE = s.SE;
    // SSQ times Wsum is the value scored against the certified residual_ss.
    r.SSR = s.SSQ * s.Wsum;
    r.messages = pr.texts();
    // After a failed regression every standard error becomes NaN, so Lre scores each of them as 0
    // digits.
    if (!s.isRegressOK) r.SE.assign(r.C.size(), NAN);
    return r;
}

// A linear problem through model 0 (multiple linear) or 1 (polynomial).
inline Run FitLinear(const Problem& p) {
    TFitState s;
    PrepareState(s, p);
    const Json& mc = p.meta["model_curvalon"];
    if (mc["type"].str == "polynomial") {
        s.idEq = 1;
        // A polynomial has one coefficient per power from 0 up to the degree; a multiple linear
        // model has one more coefficient than it has regressors.
        s.NC = static_cast<int>(mc["degree"].num) + 1;
    } else {
        s.idEq = 0;
        s.NC = p.m + 1;
    }
    s.C.assign(static_cast<std::size_t>(s.NC), 0.0);
    s.ConstChecked.assign(static_cast<std::size_t>(s.NC), false);
    s.SetFreeCoefficients();
    SetCoefficientRowCount(s.tables, s.NC);
    ClearResultTables(s);
    ScriptedPrompter pr;
    ScopedPrompter scope(pr);
    NullProgress prog;
    Run r;
    r.outcome = LinearFit(s, prog);
    // Coefficient statistics are filled only after a successful fit; otherwise SE is returned as
    // LinearFit left it.
    if (s.isRegressOK) FillLinearCoefficientStats(s);
    r.C = s.C;
    r.SE = s.SE;
    r.SSR = s.SSQ * s.Wsum;
    r.messages = pr.texts();
    return r;
}

// Correct significant digits of v against the certified c, clipped to [0, 11].
inline double Lre(double v, double c) {
    if (!std::isfinite(v)) return 0;
    if (v == c) return 11;
    const double d = c == 0 ? std::fabs(v) : std::fabs(v - c) / std::fabs(c);
    return std::clamp(-std::log10(d), 0.0, 11.0);
}
// Takes the minimum over the certified entries, and any entry missing from v counts as 0. An empty
// certified list gives 11.
inline double MinLre(const std::vector<double>& v, const std::vector<double>& c) {
    double m = 11;
    for (std::size_t k = 0; k < c.size(); ++k) m = std::min(m, k < v.size() ? Lre(v[k], c[k]) : 0.0);
    return m;
}

struct Score {
    double est = 0, se = 0, ssr = 0;
};

// How a run ended, as the accuracy table names it.
inline const char* EndingText(TFitStatus s) {
    switch (s) {
    case TFitStatus::fsConverged: return "converged";
    case TFitStatus::fsIterationLimit: return "iteration limit";
    case TFitStatus::fsLambdaLimit: return "λ limit";
    case TFitStatus::fsStopped: return "stopped";
    case TFitStatus::fsFailed: return "failed";
    case TFitStatus::fsCancelled: return "cancelled";
    }
    // Reached only for a value outside the listed cases.
    return "";
}

inline std::string RecordPath() {
    return std::string(CURVALON_TEST_DATA) + "/../../docs/nist-accuracy.md";
}

// One run of the nonlinear table in docs/nist-accuracy.md: key "problem/start/conditions/
// derivatives" (as "Misra1a/1/default/num"), its ending and correct digits.
struct Recorded {
    std::string ending;
    Score digits;
};
// Only the part before the first "## " heading is read. Each table row starting with "| " is split
// on '|' and its cells trimmed of spaces. Rows with fewer than 10 cells, the header row and the
// separator row are skipped. Cells 0 to 3 make the key, cell 4 is the ending, and cells 7 to 9 are
// the digits for estimates, standard errors and SSR. A repeated key keeps its last row.
inline std::map<std::string, Recorded> ReadRecord() {
    std::map<std::string, Recorded> rows;
    std::istringstream in(readAll(RecordPath()));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) break;  // the linear problems follow
        if (line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream ls(line.substr(1));
        std::string cell;
        while (std::getline(ls, cell, '|')) {
            const auto a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
            cells.push_back(a == std::string::npos ? std::string() : cell.substr(a, b - a + 1));
        }
        if (cells.size() < 10 || cells[0] == "problem" || cells[1] == "---") continue;
        Recorded r;
        r.ending = cells[4];
        r.digits = {std::strtod(cells[7].c_str(), nullptr), std::strtod(cells[8].c_str(), nullptr),
                    std::strtod(cells[9].c_str(), nullptr)};
        rows[cells[0] + "/" + cells[1] + "/" + cells[2] + "/" + cells[3]] = r;
    }
    return rows;
}
inline Score Scored(const Problem& p, const Run& r) {
    Score s;
    s.est = MinLre(r.C, p.meta["certified_params"].numbers());
    s.se = MinLre(r.SE, p.meta["certified_sd"].numbers());
    s.ssr = Lre(r.SSR, p.meta["residual_ss"].num);
    return s;
}

}  // namespace curvalon::nist
