/*
 * Connects the equation list (eq), the data reader (rd) and the fit state (s), and tracks which
 * commands are enabled in `commands`. The constructor installs the loaders and then calls
 * Initialize, which resets s, the condition fields and the 100-row initial-value grid.
 * LoadObservations takes the observations from rd into s and checks the weights. SetUpCoefficients
 * sizes the coefficient table to the model. Run reads the conditions and initial values as
 * numbers, runs the linear or Marquardt fit and then fills the statistics tables. Stop and
 * CopyResultsToInitialValues act on the state that Run leaves behind.
 */
#include "app/Analysis.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>

#include "app/AppTexts.h"
#include "chartlook/ChartLookTexts.h"
#include "formula/EquCurves.h"
#include "regression/Statistics.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/Progress.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {
// Rows of the initial-value grid; Run copies the constant flags of all of these rows into
// s.ConstChecked for nonlinear models.
constexpr int kInitRows = 100;

// Strips leading and trailing bytes up to 0x20 (space and control characters), so " 1.5\t" becomes
// "1.5"; bytes of 0x80 and above, such as multibyte characters, are kept.
std::string Trim(const std::string& t) {
    std::size_t b = 0, e = t.size();
    while (b < e && static_cast<unsigned char>(t[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(t[e - 1]) <= 0x20) --e;
    return t.substr(b, e - b);
}
}  // namespace

// strtod must consume the whole trimmed text and give a finite value: "  2e3 " gives 2000, while
// "", "1.5x", "inf" and "nan" show the conversion error, which quotes the untrimmed text.
std::optional<double> ReadNumberField(const std::string& text) {
    const std::string t = Trim(text);
    char* end = nullptr;
    errno = 0;
    const double v = t.empty() ? 0.0 : std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v)) {
        prompter().message(MsgKind::Error, chartlook_text::ConversionErrorText(text));
        return std::nullopt;
    }
    return v;
}

// Turns off the commands that need loaded data, a running fit or results; every other flag keeps
// the value TCommandStates{} gives it.
void DisableOnStart(TCommandStates& c) {
    c.basicStatsPage = false;
    c.run = c.stop = false;
    c.newSave = c.overwriteSave = false;
    c.symbolTool = c.symbolMenu = false;
    c.copyResults = false;
}

// No fit exists yet, so refresh and overwrite-save stay off; Run turns refresh on after a
// successful fit.
void EnableAfterLoad(TCommandStates& c, bool dataSeriesActive) {
    c.menuData = c.menuGraph = c.menuAnalysis = true;
    c.saveChart = c.saveUsedData = true;
    c.readSettingsTool = true;
    c.newSave = true;
    c.symbolMenu = true;
    c.run = true;
    c.symbolTool = dataSeriesActive;
    c.refresh = false;
    c.overwriteSave = false;
}

TAnalysis::TAnalysis(const std::string& programFolder) : dialog(engine), eq(dialog), rd(engine) {
    dialog.Create(programFolder);
    InstallSeriesLoaders(rd, series);
    InstallExcelLoader(rd, excel);
    Initialize();
}

// s is replaced whole, so the engine pointer must be restored. SyncModel runs after
// BuildModelList(0) so that s takes the fields of the newly chosen model.
void TAnalysis::Initialize() {
    s = TAnalysisState{};
    s.engine = &engine;
    s.itmax = 100;
    s.isCalStop = true;
    cond = TConditionFields{};
    status0.clear();
    commands = TCommandStates{};
    DisableOnStart(commands);
    eq.BuildModelList(0);
    SetUpResultTables(s.tables, 5);
    ResetInitialGrid();
    SyncModel();
    ClearResultTables(s);
}

void TAnalysis::ResetInitialGrid() {
    initGrid.assign(kInitRows, TInitRow{});
    s.ConstChecked.assign(kInitRows, false);
    cond.increment = app_text::kDefaultIncrement;
}

// A run needs the model's count of variables to equal the count of explanatory columns the reader
// is set to.
bool TAnalysis::RunAllowed() const { return eq.ni == rd.Settings.Nx; }

void TAnalysis::SyncModel() {
    s.idEq = eq.idEq;
    s.Equ = eq.Equ;
    s.NC = eq.NC;
    s.DerivFunc = eq.DerivFunc;
    // Keeps exactly one derivative entry per coefficient, padding or cutting whatever the equation
    // list supplied.
    s.DerivFunc.resize(static_cast<std::size_t>(s.NC));
}

// Returns false when there are no candidate rows, when loading is aborted, when no observation
// results, or when a weight or the weight sum is unusable; s takes the observations only on
// success.
bool TAnalysis::LoadObservations() {
    const long long n0 = rd.nofdata;
    if (n0 <= 0) return false;
    const int m = rd.Settings.Nx;
    s.AllocatedNS = static_cast<int>(n0);
    s.AllocatedNI = m;
    ClearResultTables(s);
    s.Indx.clear();
    s.DatumRowNo.clear();

    TObservationArrays obs;
    // Room for the candidate rows up to a million; beyond, the arrays grow with the rows that
    // turn out to be observations (a file of empty lines has many rows and no observations).
    const auto room = static_cast<std::size_t>(std::min<long long>(n0, 1 << 20));
    const bool withIndex = rd.Settings.IndexShown;
    bool aborted = false;
    try {
        obs.y.reserve(room);
        obs.w.reserve(room);
        obs.rowNo.reserve(room);
        obs.x.reserve(room * static_cast<std::size_t>(m));
        if (withIndex) obs.indx.reserve(room);
        // Rows marked used by an earlier load go back to skip before extraction.
        for (auto& st : rd.Mask)
            if (st == rpUsed) st = rpSkip;
        rd.ReadyReadData();
        aborted = !rd.ExtractObservations(obs, withIndex);
    } catch (const FormulaError& e) {
        // A failing condition or index formula ends the load; its message is the engine's.
        prompter().message(MsgKind::Error, e.what());
        aborted = true;
    } catch (const std::bad_alloc&) {
        prompter().message(MsgKind::Error, app_text::ObservationsTooLarge(n0, m + 2));
        aborted = true;
    }
    // The row numbers and index values are moved out, and EndReadData runs, on every path, aborted
    // or not.
    s.DatumRowNo = std::move(obs.rowNo);
    s.Indx = std::move(obs.indx);
    std::vector<double>& y = obs.y;
    std::vector<double>& x = obs.x;
    std::vector<double>& w = obs.w;
    rd.EndReadData();
    if (aborted) return false;
    // Values out of range only warn; loading continues.
    if (const auto& over = rd.OverRange(); over.rows > 0)
        prompter().message(MsgKind::Warning,
                           app_text::RowsOverRange(over.rows, over.row, over.column,
                                                   FormatGeneral(over.value, 7)));
    if (y.empty()) {
        s.NS = 0;
        prompter().message(MsgKind::Error, app_text::kNoValidData);
        return false;
    }
    for (std::size_t i = 0; i < w.size(); ++i) {
        // A negative, NaN or infinite weight stops the load; a single zero weight is allowed. The
        // row reported is the datum's row number, or its 1-based position when none was recorded.
        if (!(w[i] >= 0) || !std::isfinite(w[i])) {
            const long long row = i < s.DatumRowNo.size() ? s.DatumRowNo[i] : static_cast<long long>(i) + 1;
            prompter().message(MsgKind::Error, app_text::WeightUnusable(row, FormatGeneral(w[i], 7)));
            return false;
        }
    }
    double wsum = 0;
    for (double v : w) wsum += v;
    // All-zero weights give a sum of 0, and an overflow gives infinity; both stop the load.
    if (wsum == 0 || !std::isfinite(wsum)) {
        prompter().message(MsgKind::Error, app_text::WeightSumUnusable(FormatGeneral(wsum, 7)));
        return false;
    }
    SetObservations(s, std::move(y), std::move(x), m, w);
    commands.basicStatsPage = true;
    // With one explanatory variable, the axis range comes from entry 1 of dmin and dmax, or 0 when
    // those vectors hold fewer than two entries.
    if (m == 1) {
        s.Xmin = s.dmin.size() > 1 ? s.dmin[1] : 0;
        s.Xmax = s.dmax.size() > 1 ? s.dmax[1] : 0;
    }
    // New observations invalidate any earlier fit.
    s.isRegressOK = false;
    return true;
}

bool TAnalysis::SetUpCoefficients() {
    if (rd.Settings.Nx == 0) return false;
    eq.UpdateCounts(rd.Settings.Nx);
    SyncModel();
    SetCoefficientRowCount(s.tables, s.NC);
    return true;
}

TRunOutcome TAnalysis::Run(TFitListener* listener, Progress& progress) {
    TRunOutcome out;
    SyncModel();
    if (eq.ni != rd.Settings.Nx || s.ni != eq.ni) {
        prompter().message(MsgKind::Error, app_text::kWrongVariableCount);
        return out;
    }
    // For idEq 0 and 1 (the LinearFit path), no coefficient is held constant; otherwise the grid's
    // constant checkboxes decide.
    if (s.idEq <= 1) {
        s.ConstChecked.assign(static_cast<std::size_t>(s.NC), false);
    } else {
        s.isAutoDerivative = eq.view.derivMethod == TDerivMethod::dmApproximate;
        s.ConstChecked.resize(kInitRows, false);
        for (int k = 0; k < kInitRows; ++k) s.ConstChecked[static_cast<std::size_t>(k)] = initGrid[static_cast<std::size_t>(k)].constant;
    }
    s.SetFreeCoefficients();
    // There must be more observations than free coefficients: NS = 3 with NP = 3 is refused.
    if (s.NP >= s.NS) {
        prompter().message(MsgKind::Error, app_text::TooFewData(s.NP));
        return out;
    }
    // Conditions: every field must hold a number before anything changes.
    auto lambda = ReadNumberField(cond.lambdaMax);
    if (!lambda) return out;
    auto itmax = ReadNumberField(cond.maxIter);
    if (!itmax) return out;
    // The iteration limit must be a whole number from 1 to kMaxIterationLimit, so "12.5" or "0" is
    // refused.
    if (*itmax < 1 || *itmax > app_text::kMaxIterationLimit || *itmax != std::floor(*itmax)) {
        prompter().message(MsgKind::Error, app_text::kBadMaxIteration);
        return out;
    }
    // Unlike the other fields, an empty or unreadable increment shows no error and falls back to
    // 1e-5.
    double increment = 1e-5;
    {
        const std::string t = Trim(cond.increment);
        char* end = nullptr;
        const double v = t.empty() ? 0.0 : std::strtod(t.c_str(), &end);
        if (!t.empty() && end == t.c_str() + t.size() && std::isfinite(v)) increment = v;
    }
    auto level = ReadNumberField(cond.level);
    if (!level) return out;
    if (const char* problem = app_text::SignificanceLevelProblem(*level)) {
        prompter().message(MsgKind::Error, problem);
        return out;
    }
    std::vector<double> C(static_cast<std::size_t>(s.NC)), tol(static_cast<std::size_t>(s.NC));
    for (int k = 0; k < s.NC; ++k) {
        const TInitRow& row = initGrid[static_cast<std::size_t>(k)];
        auto c = ReadNumberField(row.init);
        if (!c) return out;
        auto t = ReadNumberField(row.tol);
        if (!t) return out;
        if (*t < 0) {
            prompter().message(MsgKind::Error, app_text::kBadTolerance);
            return out;
        }
        C[static_cast<std::size_t>(k)] = *c;
        tol[static_cast<std::size_t>(k)] = *t;
    }
    s.ramdamx = *lambda;
    s.itmax = static_cast<int>(*itmax);
    // The level is entered in percent: 95 gives CL = 0.95.
    s.CL = *level / 100.0;
    s.levelPercent = *level;
    s.C = std::move(C);
    s.TolC = std::move(tol);
    // The same increment is used for every coefficient.
    s.dC.assign(static_cast<std::size_t>(s.NC), increment);

    SetCoefficientHeaders(s.tables, s.levelPercent);
    ClearResultTables(s);
    s.AllocateResiduals();
    status0 = app_text::kCalculating;
    // Stop sets this flag back to true while the fit runs.
    s.isCalStop = false;
    commands.run = false;
    commands.stop = true;
    out.started = true;
    try {
        if (s.idEq <= 1) {
            out.fit = LinearFit(s, progress);
        } else {
            // The log-linear start writes up to two non-empty texts into rows 0 and 1 of the
            // initial-value grid; C was already read from the grid above.
            if (s.idEq == 5 && cond.optimiseStart) {
                std::vector<std::string> texts = LogLinearStart(s, progress);
                for (std::size_t r = 0; r < texts.size() && r < 2; ++r)
                    if (!texts[r].empty()) initGrid[r].init = texts[r];
            }
            out.fit = MarquardtFit(s, listener);
        }
    } catch (const std::exception& e) {
        // A failure that escapes the fit: the platform shows its message.
        prompter().message(MsgKind::Error, e.what());
        out.fit.status = TFitStatus::fsFailed;
        out.fit.reason = e.what();
    }
    s.isCalStop = true;
    status0.clear();
    // Coefficient statistics and the ANOVA table are filled only after a successful fit; a failure
    // there is shown and leaves out unchanged.
    if (s.isRegressOK) {
        try {
            if (s.idEq <= 1) FillLinearCoefficientStats(s);
            FillAnova(s);
        } catch (const std::exception& e) {
            prompter().message(MsgKind::Error, e.what());
        }
    }
    // The run and stop commands are restored whatever the fit's outcome; refresh and the symbol
    // tool are enabled only after a successful fit.
    if (s.isRegressOK) commands.refresh = commands.symbolTool = true;
    commands.copyResults = true;
    s.ReleaseResiduals();
    commands.run = true;
    commands.stop = false;
    return out;
}

// Has no effect when no fit is running.
void TAnalysis::Stop() {
    if (s.isCalStop) return;
    s.isCalStop = true;
    commands.run = true;
    commands.stop = false;
}

// Reads column 1 of rows 1 … NC of the coefficient table (row 0 holds the headers). Any empty
// estimate returns before a cell changes, so either every initial value is replaced or none is.
bool TAnalysis::CopyResultsToInitialValues() {
    const TTextGrid& g = s.tables.Coefficients;
    std::vector<std::string> est;
    for (int i = 1; i <= s.NC; ++i) {
        const std::string t = static_cast<std::size_t>(i) < g.size() && g[i].size() > 1 ? g[i][1] : std::string();
        if (t.empty()) {
            prompter().message(MsgKind::Information, app_text::kNoResults);
            return false;
        }
        est.push_back(t);
    }
    for (std::size_t k = 0; k < est.size(); ++k) initGrid[k].init = est[k];
    return true;
}

}  // namespace curvalon
