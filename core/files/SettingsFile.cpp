/*
 * Writes and reads the settings file that belongs to a data file: the data source, the read
 * settings, the model, the fit conditions, the initial-value table, the memo and the chart look,
 * each under its own section. SaveParametersForDataFile loads the existing file, writes every
 * section over it and writes it back in one go. ReadParametersForDataFile works through numbered
 * steps in a fixed order, because later steps use what earlier ones set: the explanatory count m
 * feeds the model, and the model feeds the coefficient table. TReader adds range checks and
 * prompter reports to the ini reads, and a failed check stops the reading. SaveSettingsAs adds the
 * settings extension and the overwrite question.
 */
#include "files/SettingsFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>

#include "app/Analysis.h"
#include "data/CellText.h"
#include "files/IniFile.h"
#include "files/RecentFiles.h"
#include "files/SettingsTexts.h"
#include "formula/EquCurves.h"
#include "formula/EquTexts.h"
#include "support/Prompter.h"

namespace curvalon {

namespace fs = std::filesystem;

namespace {

// ---- Section and key names ---------------------------------------------------------------------

constexpr const char* kHeader = settings_text::kHeaderSection;
// Reading and writing both use these constants, so the two always name the same sections.
constexpr const char* kData = "Data";
constexpr const char* kDatumTable = "Datum Table";
constexpr const char* kVariables = "Definition of Variables";
constexpr const char* kObjective = "Objective";
constexpr const char* kWeight = "Weight";
constexpr const char* kConditions = "Conditions";
constexpr const char* kIndex = "Index";
constexpr const char* kExplanatory = "Explanatory";
constexpr const char* kDataMask = "Data Mask";
constexpr const char* kEquation = "Equation";
constexpr const char* kMemo = "Memo";
constexpr const char* kDataSymbol = "Data Symbol";
constexpr const char* kRegression = "Regression";

// The two axis sections: the scaling keys come from a TMyAxis entry, the other keys from a
// chart axis that is not the one the section is named after. Files have always been written
// so, and reading pairs them the same way.
struct TAxisSection {
    const char* section;
    // Index into TChartLook::axisProperty, the entry that holds scaling, minimum, maximum and
    // increment.
    int entry;
    // The chart axis whose title, fonts, ticks and grid are stored in the section.
    TChartAxisId chartAxis;
};
constexpr std::array<TAxisSection, 2> kAxisSections{{
    {"BottomAxis", 0, caRight},
    {"LeftAxis", 1, caBottom},
}};

// Fields of the initial-value grid that a file can reach.
constexpr int kGridRows = 100;
// Bounds of counts and sizes a file may bring; beyond them the value cannot come from the
// program and is refused (counts) or read as the key's default (sizes).
constexpr int kMaxDegree = kMaxExplanatory;
// Used with TReader::Bounded: a larger value reads as the key's default and is not clamped.
constexpr int kMaxFontSize = 500;
constexpr int kMaxTickLength = 1000;
constexpr int kMaxMinorTicks = 100;
constexpr int kMaxSymbolSize = 1000;
constexpr int kMaxPenWidth = 1000;

std::string Num(long long v) { return std::to_string(v); }

// Trims only spaces and tabs; other whitespace stays part of the value.
std::string_view TrimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// A whole decimal integer with an optional sign, within the range of int.
std::optional<int> ParseInt(std::string_view s) {
    s = TrimBlanks(s);
    // from_chars does not accept a leading '+', so a '+' before a digit is dropped first: "+12"
    // gives 12, while "+" and "+-3" are refused.
    if (s.size() >= 2 && s.front() == '+' && s[1] >= '0' && s[1] <= '9') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed, so "12a" is refused; a number outside int gives an error
    // code and is refused too.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// The trailing '/' keeps StoredDataPath's prefix test from matching "C:/ab/" against the folder
// "C:/abc/".
std::string FolderWithSeparator(const fs::path& file) {
    std::string d = file.parent_path().generic_string();
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}

fs::path Absolute(const std::string& p) {
    std::error_code ec;
    fs::path a = fs::absolute(fs::path(p), ec);
    // If absolute() fails, the path is used as it was given.
    return ec ? fs::path(p) : a;
}

// Errors count as "not a file", so callers take the missing-file branch.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Reading with the reports the file's values call for. Every failure has been shown to the
// user when a method returns nullopt or false.
class TReader {
public:
    // Holds a reference, so the TIniFile must outlive the reader.
    explicit TReader(const TIniFile& ini) : ini_(ini) {}

    bool Has(std::string_view section, std::string_view key) const { return ini_.ValueExists(section, key); }
    std::string Text(std::string_view section, std::string_view key, std::string_view def) const {
        return ini_.ReadString(section, key, def);
    }
    // A value that is missing reads as nullopt; a line break never stands in a value.
    std::optional<std::string> TextIfPresent(std::string_view section, std::string_view key) const {
        // A line break cannot be part of a stored value, so a "\n" result can only be the default,
        // which means the key is missing.
        std::string v = ini_.ReadString(section, key, "\n");
        if (v == "\n") return std::nullopt;
        return v;
    }
    int Integer(std::string_view section, std::string_view key, int def) const {
        return ini_.ReadInteger(section, key, def);
    }
    // An integer form whose value must lie in lo .. hi: the default for a missing, malformed or
    // out-of-range value.
    int Bounded(std::string_view section, std::string_view key, int def, int lo, int hi) const {
        // With default 9 and range 1 .. 500, a stored 0, a stored 600 and a malformed value all
        // give 9.
        const int v = ini_.ReadInteger(section, key, def);
        return v < lo || v > hi ? def : v;
    }
    bool Bool(std::string_view section, std::string_view key, bool def) const {
        return ini_.ReadBool(section, key, def);
    }
    double Real(std::string_view section, std::string_view key, double def) const {
        const double v = ini_.ReadFloat(section, key, def);
        // A stored infinity or NaN falls back to the default as well.
        return std::isfinite(v) ? v : def;
    }
    // A value that the window puts into a spin control or a column cell: it must be an
    // integer, or the reading stops with a report. Missing: the field stays.
    bool StrictInt(std::string_view section, std::string_view key, int& field) const {
        auto t = TextIfPresent(section, key);
        // A missing key leaves the field untouched and still counts as success.
        if (!t) return true;
        auto v = ParseInt(*t);
        // A value such as "1.5" or "abc" is reported and ends the reading; the field changes only
        // on success.
        if (!v) {
            prompter().message(MsgKind::Error, settings_text::NotAnInteger(section, key, *t));
            return false;
        }
        field = *v;
        return true;
    }
    // A value an edit takes only when it is an integer (otherwise the field keeps its value).
    void LenientInt(std::string_view section, std::string_view key, std::string_view def, int& field) const {
        // The default text is parsed as well, so for a missing key the field takes the default
        // (Last becomes -1), while a malformed value leaves the field as it is.
        if (auto v = ParseInt(ini_.ReadString(section, key, def))) field = *v;
    }
    // A count that must lie in lo .. hi; outside, the reading stops with a report.
    std::optional<int> Count(std::string_view section, std::string_view key, int def, int lo, int hi) const {
        // The text is read only for the report; the number comes from ReadInteger, where a
        // malformed value becomes the default, and the default is then range-checked like any
        // value.
        const std::string t = ini_.ReadString(section, key, Num(def));
        const int v = ini_.ReadInteger(section, key, def);
        if (v < lo || v > hi) {
            prompter().message(MsgKind::Error, settings_text::OutOfRange(section, key, t, lo, hi));
            return std::nullopt;
        }
        return v;
    }

    // The same for a value that must be a whole number in lo .. hi as written: a malformed
    // value is reported too instead of being read as the default. Missing: the default.
    std::optional<int> StrictCount(std::string_view section, std::string_view key, int def, int lo, int hi) const {
        const auto t = TextIfPresent(section, key);
        // A missing key returns the default without the range check.
        if (!t) return def;
        const auto v = ParseInt(*t);
        if (!v || *v < lo || *v > hi) {
            prompter().message(MsgKind::Error, settings_text::OutOfRange(section, key, *t, lo, hi));
            return std::nullopt;
        }
        return v;
    }

private:
    const TIniFile& ini_;
};

// The equation dialog's "式の確定" on the formula field: normalise, count the coefficients,
// give the entry its derivative rows, turn a trailing blank row into an entry, store it.
bool ConfirmFormula(TEquationDialogState& dlg) {
    // ReformFunc normalises the entered formula; an empty result means there is nothing to
    // confirm.
    std::string t = dlg.engine.ReformFunc(dlg.EditEqu);
    if (t.empty()) {
        prompter().message(MsgKind::Error, settings_text::kEnterFormula);
        return false;
    }
    const int n = FormulaEngine::CountPrm(t);
    if (n <= 0) {
        prompter().message(MsgKind::Error, settings_text::kNoCoefficient);
        return false;
    }
    // One derivative row per coefficient, up to EquationRegistry::kMaxDerivs.
    const std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(n), EquationRegistry::kMaxDerivs);
    if (dlg.derivGridVisible) {
        // When the derivative grid is already shown, resizing keeps the rows it has and drops or
        // adds rows at the end.
        dlg.derivGrid.resize(rows);
    } else {
        // currentRow is 1-based, so iEq holds the 0-based index of the row.
        dlg.iEq = static_cast<std::int16_t>(dlg.currentRow - 1);
        dlg.derivGrid.assign(rows, std::string());
        dlg.derivGridVisible = true;
        dlg.okEnabled = true;
    }
    // Only the registry's trailing blank row becomes a new entry: the cell gets kEntryPrefix and
    // the formula, with empty derivative rows. A false Append is reported as a full registry.
    if (dlg.currentRow == dlg.TrailingRow()) {
        TEquationEntry e;
        e.formulaCell = std::string(equ_text::kEntryPrefix) + t;
        e.dYdC.assign(rows, std::string());
        if (!dlg.registry.Append(std::move(e))) {
            prompter().message(MsgKind::Error, settings_text::RegistryFull(EquationRegistry::kMaxEntries));
            return false;
        }
    }
    // The normalised text replaces the field before StoreCurrentEntry, whose result becomes the
    // function's result.
    dlg.EditEqu = std::move(t);
    dlg.okEnabled = true;
    return dlg.StoreCurrentEntry();
}

// The writing loops start the mask and memo keys at 1, and the initial-value and derivative keys
// at 0.
std::string DataIdKey(long long k) { return "Data ID " + Num(k); }
std::string InitConstKey(int i) { return Num(i) + "-th variable as constant"; }
std::string InitValueKey(int i) { return "initial C" + Num(i); }
std::string InitIncrementKey(int i) { return "Increment of C" + Num(i); }
std::string DerivKey(int i) { return "dY/dC" + Num(i); }
std::string MemoLineKey(long long i) { return "line #" + Num(i); }

// Gives the highest index with a non-blank definition. With only V1 and V3 filled it returns 3,
// and V2 is then written as an empty text.
int HighestDefinedVariable(const TReadSettings& st) {
    int vmax = 0;
    for (int i = 1; i <= kMaxVariables; ++i)
        if (!TrimView(st.VarDef[static_cast<std::size_t>(i)]).empty()) vmax = i;
    return vmax;
}

// The ID stored for a masked row is its index in Mask.
std::vector<long long> MaskedRows(const TReadData& rd) {
    std::vector<long long> ids;
    for (std::size_t i = 0; i < rd.Mask.size(); ++i)
        if (rd.Mask[i] == rpMasked) ids.push_back(static_cast<long long>(i));
    return ids;
}

}  // namespace

// ---- Pieces --------------------------------------------------------------------------------------

std::string StoredDataPath(const std::string& settingsPath, const std::string& dataPath) {
    // An empty data path is stored as an empty Filename.
    if (dataPath.empty()) return {};
    const fs::path data = Absolute(dataPath);
    const std::string D = FolderWithSeparator(Absolute(settingsPath));
    const std::string F = FolderWithSeparator(data);
    const std::string full = data.generic_string();
    // Folders compare exactly: names that differ only in case are different folders here.
    if (D == F) return data.filename().generic_string();
    if (F.compare(0, D.size(), D) == 0) return full.substr(D.size());
    return full;
}

// Puts ten IDs to a group, separated by single blanks: 23 IDs give groups of 10, 10 and 3, and no
// IDs give no groups.
std::vector<std::string> MaskedIdGroups(const std::vector<long long>& ids) {
    std::vector<std::string> groups;
    std::string group;
    int inGroup = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (inGroup > 0) group += ' ';
        group += Num(ids[i]);
        ++inGroup;
        if (inGroup == 10 || i + 1 == ids.size()) {
            groups.push_back(std::move(group));
            group.clear();
            inGroup = 0;
        }
    }
    return groups;
}

// ---- Writing ---------------------------------------------------------------------------------------

bool SaveParametersForDataFile(TSettingsWindow& w, const std::string& path) {
    TAnalysis& a = w.a;
    const TReadSettings& st = a.rd.Settings;
    const TChartLook& look = w.look;

    // These limits are checked before the file is even loaded, so a refused save leaves the file
    // untouched.
    if (w.memo.lines.size() > static_cast<std::size_t>(kMaxMemoLines)) {
        prompter().message(MsgKind::Error, settings_text::MemoTooLong(static_cast<long long>(w.memo.lines.size()), kMaxMemoLines));
        return false;
    }
    const std::vector<long long> masked = MaskedRows(a.rd);
    if (static_cast<long long>(masked.size()) > kMaxMaskedIds) {
        prompter().message(MsgKind::Error, settings_text::TooManyMasks(static_cast<long long>(masked.size()), kMaxMaskedIds));
        return false;
    }

    TIniFile ini;
    std::string error;
    // The existing file is loaded so that keys outside the sections written here stay; the load
    // error is added to the report.
    if (!ini.Load(path, &error)) {
        prompter().message(MsgKind::Error, settings_text::kWriteFailed + error);
        return false;
    }

    // Reading takes a missing Version key, together with Vmax 0, as a file of the older kind.
    ini.WriteString(kHeader, "Version", settings_text::kVersion);

    // The file part is stored relative to the settings folder, and the sheet or burst tag under
    // its own key.
    const TSplitName source = SplitCombinedFileName(a.s.InputData);
    ini.WriteString(kData, "Filename", StoredDataPath(path, source.file));
    ini.WriteString(kData, "Sheet", source.part);

    // Written as text and read back with StrictInt, so it must stay a plain integer.
    ini.WriteString(kDatumTable, "Fixed Columns", Num(st.FixedCols));
    ini.WriteString(kDatumTable, "Fixed Rows", Num(st.FixedRows));

    // V and Ref keys are written for 1 .. vmax; reading reads the same range and clears the rows
    // above it.
    const int vmax = HighestDefinedVariable(st);
    ini.WriteInteger(kVariables, "Vmax", vmax);
    for (int i = 1; i <= vmax; ++i) ini.WriteString(kVariables, "V" + Num(i), st.VarDef[static_cast<std::size_t>(i)]);
    for (int i = 1; i <= vmax; ++i) ini.WriteString(kVariables, "Ref" + Num(i), st.VarRemark[static_cast<std::size_t>(i)]);

    ini.WriteString(kObjective, "Item No", Num(st.Ycol));
    ini.WriteString(kObjective, "Function", st.YFunc);
    ini.WriteString(kWeight, "Function", st.WtFunc);

    ini.WriteString(kConditions, "Skip", Num(st.SkipRow));
    ini.WriteString(kConditions, "Step", Num(st.StepRow));
    ini.WriteString(kConditions, "Last", Num(st.LastRow));
    ini.WriteBool(kConditions, "Set discriminant", st.ConditionOn);
    ini.WriteString(kConditions, "Discriminant expression", st.Condition);

    ini.WriteBool(kIndex, "Checked", st.IndexShown);
    ini.WriteString(kIndex, "Item No", Num(st.IndexCol));
    ini.WriteBool(kIndex, "Numerical treatment", st.NumericalTreatment);
    ini.WriteString(kIndex, "Formula", st.IndexFormula);
    ini.WriteString(kIndex, "Decimal", Num(st.Decimals));

    const int m = st.Nx;
    ini.WriteInteger(kExplanatory, "Number of variables", m);
    // Both loops stop at m or at the end of the vector, whichever comes first; index 0 is not
    // used.
    for (int i = 1; i <= m && static_cast<std::size_t>(i) < st.Xcol.size(); ++i)
        ini.WriteString(kExplanatory, "Item No of X" + Num(i), Num(st.Xcol[static_cast<std::size_t>(i)]));
    for (int i = 1; i <= m && static_cast<std::size_t>(i) < st.XFunc.size(); ++i)
        ini.WriteString(kExplanatory, "Function of X" + Num(i), st.XFunc[static_cast<std::size_t>(i)]);

    // The count is written first, then the groups under "Data ID 1", "Data ID 2", and so on.
    ini.WriteInteger(kDataMask, "Number of masked data", static_cast<long long>(masked.size()));
    const std::vector<std::string> groups = MaskedIdGroups(masked);
    for (std::size_t k = 0; k < groups.size(); ++k) ini.WriteString(kDataMask, DataIdKey(static_cast<long long>(k) + 1), groups[k]);

    const TEquationRecord& eq = a.eq;
    const TEquationDialogState& dlg = a.dialog;
    ini.WriteInteger(kEquation, "id", eq.idEq);
    // The degree is stored only for model 1, the only model whose reading looks for it.
    if (eq.idEq == 1) ini.WriteInteger(kEquation, "Degree of equation", eq.m);
    // Models above 8 store their formula, name and derivative formulas; reading restores them only
    // for kUserEquationId.
    if (eq.idEq > 8) {
        // The equation in use; its name and derivative rows as the equation dialog holds them
        // while it still shows that equation.
        const bool dialogShowsIt = dlg.EditEqu == eq.Equ;
        ini.WriteString(kEquation, "Formula", eq.Equ);
        ini.WriteString(kEquation, "Name", dialogShowsIt ? dlg.EditEqName : std::string());
        ini.WriteInteger(kEquation, "Number of variables", eq.NC);
        for (int i = 0; i < eq.NC; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            const std::vector<std::string>& rows = dialogShowsIt ? dlg.derivGrid : eq.DerivFunc;
            // Rows past the end of the chosen vector are written as empty texts, so exactly NC
            // keys appear.
            ini.WriteString(kEquation, DerivKey(i), k < rows.size() ? rows[k] : std::string());
        }
    }

    const bool approximate = eq.view.derivMethod == TDerivMethod::dmApproximate;
    ini.WriteString(kConditions, "Alammx", a.cond.lambdaMax);
    ini.WriteString(kConditions, "Imax", a.cond.maxIter);
    // Stored as an int; reading takes 0 as approximate derivatives and any other value as
    // derivatives from the formulas.
    ini.WriteInteger(kConditions, "Derivation calculation", static_cast<int>(eq.view.derivMethod));
    ini.WriteString(kConditions, "dX", a.cond.increment);

    // The initial-value table is shown for the nonlinear models only.
    const int rows = eq.idEq >= 2 ? std::min(eq.NC, static_cast<int>(a.initGrid.size())) : 0;
    ini.WriteInteger(kEquation, "Number of initial variables", rows);
    for (int i = 0; i < rows; ++i) ini.WriteBool(kEquation, InitConstKey(i), a.initGrid[static_cast<std::size_t>(i)].constant);
    for (int i = 0; i < rows; ++i) ini.WriteString(kEquation, InitValueKey(i), a.initGrid[static_cast<std::size_t>(i)].init);
    // Increments are written only for approximate derivatives, matching the reading, which looks
    // for them only when the stored method is 0.
    if (approximate)
        for (int i = 0; i < rows; ++i) ini.WriteString(kEquation, InitIncrementKey(i), a.initGrid[static_cast<std::size_t>(i)].tol);

    ini.WriteString(kMemo, "Font Name", w.memo.fontName);
    ini.WriteInteger(kMemo, "Font Size", w.memo.fontSize);
    ini.WriteInteger(kMemo, "Number of lines", static_cast<long long>(w.memo.lines.size()));
    // Lines are stored from "line #1"; the count written matches the number of lines.
    for (std::size_t i = 0; i < w.memo.lines.size(); ++i)
        ini.WriteString(kMemo, MemoLineKey(static_cast<long long>(i) + 1), w.memo.lines[i]);

    // Each section takes its scaling from its axisProperty entry and its look from the paired
    // chart axis, the pairing the reading uses.
    for (const TAxisSection& sec : kAxisSections) {
        const TMyAxis& e = look.axisProperty[static_cast<std::size_t>(sec.entry)];
        const TChartAxisLook& ax = look.Axis(sec.chartAxis);
        ini.WriteInteger(sec.section, "Scaling", e.scaling);
        ini.WriteFloat(sec.section, "Minimum", e.minimum);
        ini.WriteFloat(sec.section, "Maximum", e.maximum);
        ini.WriteFloat(sec.section, "Increment", e.increment);
        ini.WriteString(sec.section, "Title Caption", ax.title);
        ini.WriteString(sec.section, "Title Font Name", ax.titleFontName);
        ini.WriteInteger(sec.section, "Title Font Size", ax.titleFontSize);
        ini.WriteString(sec.section, "LabelsFont Name", ax.labelsFontName);
        ini.WriteInteger(sec.section, "LabelsFont Size", ax.labelsFontSize);
        ini.WriteInteger(sec.section, "TickLength", ax.tickLength);
        ini.WriteInteger(sec.section, "TickInnerLength", ax.tickInnerLength);
        ini.WriteInteger(sec.section, "MinorTickCount", ax.minorTickCount);
        ini.WriteInteger(sec.section, "MinorTickLength", ax.minorTickLength);
        ini.WriteBool(sec.section, "Grid Visible", ax.gridVisible);
        ini.WriteInteger(sec.section, "Grid Style", ax.gridStyle);
        ini.WriteBool(sec.section, "Logarithmic", ax.logarithmic);
    }

    ini.WriteInteger(kDataSymbol, "Symbol", look.dataSymbol.style);
    ini.WriteInteger(kDataSymbol, "Size", look.dataSymbol.size);
    ini.WriteInteger(kDataSymbol, "Line Width", look.dataSymbol.lineWidth);
    ini.WriteInteger(kDataSymbol, "Line Color", look.dataSymbol.lineColor);
    ini.WriteInteger(kDataSymbol, "Inner Color", look.dataSymbol.innerColor);

    ini.WriteInteger(kRegression, "Line Style", look.regression.style);
    ini.WriteInteger(kRegression, "Line Color", look.regression.color);
    ini.WriteInteger(kRegression, "Line Width", look.regression.width);
    ini.WriteBool(kRegression, "Full Range", look.curveRange.fullRange);
    ini.WriteString(kRegression, "Lower Limit of Range", look.curveRange.lower);
    ini.WriteString(kRegression, "Upper Limit of Range", look.curveRange.upper);
    ini.WriteString(kRegression, "Number of Divisions", look.curveRange.points);

    // Nothing reaches the disk before this call, so a failure here leaves the old file whole.
    if (!ini.UpdateFile(&error)) {
        prompter().message(MsgKind::Error, settings_text::kWriteFailed + error);
        return false;
    }
    // The list moves only after a successful write, and it uses rftFL, which SaveSettingsAs sets
    // before calling.
    if (w.paraFiles && !a.s.rftFL.empty()) w.paraFiles->MoveToTop(a.s.rftFL);
    return true;
}

// ---- Reading ---------------------------------------------------------------------------------------

bool ReadParametersForDataFile(TSettingsWindow& w, const std::string& path) {
    TAnalysis& a = w.a;
    TReadSettings& st = a.rd.Settings;
    TChartLook& look = w.look;

    // 1. The file, and the table's fixed columns and rows.
    TIniFile ini;
    std::string error;
    // Unlike the program ini, a settings file that does not exist is an error here.
    if (!ini.Load(path, &error)) {
        prompter().message(MsgKind::Error, settings_text::kReadFailed + error);
        return false;
    }
    if (!ini.Exists()) {
        prompter().message(MsgKind::Error, settings_text::kReadFailed + std::string(settings_text::kNoSuchFile) + path);
        return false;
    }
    const TReader in(ini);
    // Steps that fail return at once, but what the earlier steps put into the analysis stays.
    if (!in.StrictInt(kDatumTable, "Fixed Columns", st.FixedCols)) return false;
    if (!in.StrictInt(kDatumTable, "Fixed Rows", st.FixedRows)) return false;

    // 2. The variable definitions: the table has twenty rows whatever Vmax says.
    const int vmax = in.Integer(kVariables, "Vmax", 0);
    for (int i = 1; i <= kMaxVariables; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (i <= vmax) {
            st.VarDef[k] = in.Text(kVariables, "V" + Num(i), "");
            st.VarRemark[k] = in.Text(kVariables, "Ref" + Num(i), "");
        } else {
            st.VarDef[k].clear();
            st.VarRemark[k].clear();
        }
    }

    // 3. The data file: beside the settings file, else as written, else the user picks one.
    const fs::path settingsPath = Absolute(path);
    const std::string folder = settingsPath.parent_path().string();
    const std::string stored = in.Text(kData, "Filename", "");
    std::string dataFile;
    // The stored name is first tried against the settings folder ("sub/d.csv" becomes
    // "<folder>/sub/d.csv"), then as written. Failing both, the user is asked for a file, and
    // without hooks or a choice the reading stops.
    if (!stored.empty() && IsFile(settingsPath.parent_path() / stored)) {
        dataFile = (settingsPath.parent_path() / stored).string();
    } else if (!stored.empty() && IsFile(stored)) {
        dataFile = stored;
    } else {
        prompter().message(MsgKind::Error, settings_text::DataFileMissing(stored));
        std::optional<std::string> chosen;
        if (w.hooks) chosen = w.hooks->OpenDataFileDialog({stored, folder, settings_text::kDataFileFilterHead + stored});
        if (!chosen) return false;
        dataFile = *chosen;
    }

    // 4. The sheet or burst; the data source for now.
    const std::string sheet = in.Text(kData, "Sheet", "");
    // Only the plain path is set for now; the tag is joined back in step 18.
    a.s.InputData = dataFile;

    // 5. A file from before the version key, which had no variable definitions either.
    if (in.Text(kHeader, "Version", "").empty() && vmax == 0) {
        if (!prompter().question(settings_text::OldFileQuestion(FileNameOnly(settingsPath.string())))) return false;
        if (w.hooks)
            if (auto chosen = w.hooks->OpenDataFileDialog({"", folder, ""})) dataFile = *chosen;
    }

    // 6.
    if (w.hooks) w.hooks->DataFileSettled(dataFile);

    // 7. Objective, weight, rows read.
    if (!in.StrictInt(kObjective, "Item No", st.Ycol)) return false;
    st.YFunc = in.Text(kObjective, "Function", "Y");
    st.WtFunc = in.Text(kWeight, "Function", "1");
    // Skip uses its own value as the default, so a missing or malformed Skip keeps it. Last
    // becomes -1 when missing and keeps its value when malformed.
    in.LenientInt(kConditions, "Skip", Num(st.SkipRow), st.SkipRow);
    if (!in.StrictInt(kConditions, "Step", st.StepRow)) return false;
    in.LenientInt(kConditions, "Last", "-1", st.LastRow);
    st.ConditionOn = in.Bool(kConditions, "Set discriminant", false);
    st.Condition = in.Text(kConditions, "Discriminant expression", "");

    // 8. m.
    const auto m = in.Count(kExplanatory, "Number of variables", st.Nx, 1, kMaxExplanatory);
    if (!m) return false;

    // 9. Index.
    st.IndexShown = in.Bool(kIndex, "Checked", false);
    // Reset first, so that a missing key gives 0 and not the previous file's column.
    st.IndexCol = 0;
    if (!in.StrictInt(kIndex, "Item No", st.IndexCol)) return false;
    st.NumericalTreatment = in.Bool(kIndex, "Numerical treatment", false);
    st.IndexFormula = in.Text(kIndex, "Formula", "");
    int decimals = 0;
    if (!in.StrictInt(kIndex, "Decimal", decimals)) return false;
    // A stored 15 becomes 10 instead of ending the reading.
    st.Decimals = std::clamp(decimals, 0, 10);  // the spin control's range

    // 10. The explanatory-variable table.
    a.rd.SetNx(*m);
    for (int i = 1; i <= *m; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const std::string key = "Item No of X" + Num(i);
        // The current column is the default, so a missing key keeps it; the value must also fit in
        // 16 bits, so 70000 is reported.
        int col = st.Xcol[k];
        if (!in.StrictInt(kExplanatory, key, col)) return false;
        if (col < std::numeric_limits<std::int16_t>::min() || col > std::numeric_limits<std::int16_t>::max()) {
            prompter().message(MsgKind::Error, settings_text::OutOfRange(kExplanatory, key, Num(col),
                                                                           std::numeric_limits<std::int16_t>::min(),
                                                                           std::numeric_limits<std::int16_t>::max()));
            return false;
        }
        st.Xcol[k] = col;
        st.XFunc[k] = in.Text(kExplanatory, "Function of X" + Num(i), st.XFunc[k]);
    }

    // 11. Masked data-row IDs, applied once the data are loaded.
    const auto nMasked = in.Count(kDataMask, "Number of masked data", 0, 0, static_cast<int>(kMaxMaskedIds));
    if (!nMasked) return false;
    a.s.No_MaskedData = *nMasked;
    a.s.MaskedDataID.clear();
    for (long long k = 1; static_cast<long long>(a.s.MaskedDataID.size()) < a.s.No_MaskedData; ++k) {
        // Group keys are read up to kMaxMaskedIdKeys; beyond that the reading goes on with the IDs
        // collected so far.
        if (k > kMaxMaskedIdKeys) {
            prompter().message(MsgKind::Warning, settings_text::TooManyIdKeys(kMaxMaskedIdKeys));
            break;
        }
        const std::string key = DataIdKey(k);
        const auto value = in.TextIfPresent(kDataMask, key);
        // A missing group key gives a warning, and the IDs collected so far are kept.
        if (!value) {
            prompter().message(MsgKind::Warning, settings_text::MaskIdsMissing(a.s.No_MaskedData,
                                                                                static_cast<long long>(a.s.MaskedDataID.size())));
            break;
        }
        const std::string_view t = TrimBlanks(*value);
        std::size_t start = 0;
        // Splits on single blanks, so "3 7 12" gives 3, 7 and 12; two blanks in a row make an
        // empty piece, which is reported.
        for (;;) {
            const std::size_t blank = t.find(' ', start);
            const std::string_view piece = t.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
            // A piece beyond the count is an error: with a count of 2, the "12" in "3 7 12" stops
            // the reading.
            if (static_cast<long long>(a.s.MaskedDataID.size()) >= a.s.No_MaskedData) {
                prompter().message(MsgKind::Error, settings_text::TooManyIds(key));
                return false;
            }
            const auto id = ParseInt(piece);
            if (!id || piece.empty()) {
                prompter().message(MsgKind::Error, settings_text::NotAnInteger(kDataMask, key, *value));
                return false;
            }
            a.s.MaskedDataID.push_back(*id);
            if (blank == std::string_view::npos) break;
            start = blank + 1;
        }
    }

    // 12. The model and its dimension.
    const auto id_ = in.StrictCount(kEquation, "id", 0, 0, kUserEquationId);
    if (!id_) return false;
    const int id = *id_;
    // Model 0 takes the explanatory count as its dimension, and model 1 takes the checked degree.
    if (id == 0) a.eq.m = *m;
    if (id == 1) {
        const auto degree = in.Count(kEquation, "Degree of equation", a.eq.m, 1, kMaxDegree);
        if (!degree) return false;
        a.eq.m = *degree;
    }

    // 13. A user equation: the registered one when the registry holds the formula, else a new
    // entry with the file's derivative formulas.
    if (id == kUserEquationId) {
        TEquationDialogState& dlg = a.dialog;
        const std::string raw = in.Text(kEquation, "Formula", "");
        std::string formula = a.engine.ReformFunc(raw);
        dlg.EditEqu = formula;
        dlg.EditEqName = in.Text(kEquation, "Name", "");
        int found = 0;
        for (std::size_t r = 0; r < dlg.registry.entries.size() && !found; ++r) {
            const std::string& cell = dlg.registry.entries[r].formulaCell;
            // Each registry cell is compared, from its fifth character on, with the formula as the
            // file has it (not the normalised text). found is the 1-based row of the first match,
            // or 0 for none.
            if (cell.size() >= 4 && cell.compare(4, std::string::npos, raw) == 0) found = static_cast<int>(r) + 1;
        }
        std::string name;
        if (found) {
            dlg.currentRow = found;
            dlg.SelectEquationNumber(found);
            // The name is taken from EditEqName after SelectEquationNumber has run, trimmed.
            name = std::string(TrimView(dlg.EditEqName));
        } else {
            // The registry's blank last row becomes the new entry; the formula field keeps the
            // file's formula.
            dlg.currentRow = dlg.TrailingRow();
            if (!ConfirmFormula(dlg)) return false;
            formula = dlg.EditEqu;
            const int nDeriv = in.Integer(kEquation, "Number of variables", 1);
            for (int i = 0; i < nDeriv && static_cast<std::size_t>(i) < dlg.derivGrid.size(); ++i)
                dlg.derivGrid[static_cast<std::size_t>(i)] = in.Text(kEquation, DerivKey(i), "");
        }
        a.eq.SetUserEquation(formula, name, *m);
    }

    // 14. The model change, with m explanatory variables in the read settings.
    a.rd.SetNx(*m);
    a.eq.SelectModel(id, *m);
    a.SetUpCoefficients();

    // 15. Fit conditions.
    a.cond.lambdaMax = in.Text(kConditions, "Alammx", a.cond.lambdaMax);
    a.cond.maxIter = in.Text(kConditions, "Imax", a.cond.maxIter);
    const int derivCalc = in.Integer(kConditions, "Derivation calculation", 0);
    // A user equation without usable derivative formulas stays with approximate derivatives.
    if (!(a.eq.idEq == kUserEquationId && !a.eq.view.derivChoiceEnabled))
        a.eq.view.derivMethod = derivCalc == 0 ? TDerivMethod::dmApproximate : TDerivMethod::dmFromFormulas;
    a.cond.increment = in.Text(kConditions, "dX", a.cond.increment);

    // 16. The initial-value table.
    int rows = in.Integer(kEquation, "Number of initial variables", 0);
    // More than 100 rows gives a warning and is cut. A count of 0 or below leaves the table and
    // ConstChecked as they are.
    if (rows > kGridRows) {
        prompter().message(MsgKind::Warning, settings_text::TooManyInitialValues(rows, kGridRows));
        rows = kGridRows;
    }
    if (rows > 0) {
        a.s.ConstChecked.assign(static_cast<std::size_t>(rows), false);
        for (int i = 0; i < kGridRows && static_cast<std::size_t>(i) < a.initGrid.size(); ++i) {
            TInitRow& row = a.initGrid[static_cast<std::size_t>(i)];
            // Rows beyond the count lose only their constant mark; their texts stay.
            if (i >= rows) {
                row.constant = false;
                continue;
            }
            row.constant = in.Bool(kEquation, InitConstKey(i), false);
            a.s.ConstChecked[static_cast<std::size_t>(i)] = row.constant;
            row.init = in.Text(kEquation, InitValueKey(i), "0");
            // Increments are read when the stored method is 0, whatever step 15 finally chose.
            if (derivCalc == 0) row.tol = in.Text(kEquation, InitIncrementKey(i), "0.00001");
        }
    }

    // 17. The memo.
    w.memo.fontName = in.Text(kMemo, "Font Name", w.memo.fontName);
    w.memo.fontSize = in.Integer(kMemo, "Font Size", w.memo.fontSize);
    w.memo.lines.clear();
    // Counts above kMaxMemoLines give a warning and are cut; a missing line key ends the memo with
    // the lines read so far.
    long long nLines = in.Integer(kMemo, "Number of lines", 0);
    if (nLines > kMaxMemoLines) {
        prompter().message(MsgKind::Warning, settings_text::MemoCut(nLines, kMaxMemoLines));
        nLines = kMaxMemoLines;
    }
    for (long long i = 1; i <= nLines; ++i) {
        auto line = in.TextIfPresent(kMemo, MemoLineKey(i));
        if (!line) {
            prompter().message(MsgKind::Warning, settings_text::MemoLinesMissing(nLines, i - 1));
            break;
        }
        w.memo.lines.push_back(std::move(*line));
    }
    // The placeholder is used only when the file claims no lines; a positive count whose first
    // line is missing leaves the memo empty.
    if (w.memo.lines.empty() && nLines <= 0) w.memo.lines.push_back(settings_text::kMemoPlaceholder);

    // 18. The data source, with the masks. A data file that is not there is not an error here.
    a.s.InputData = JoinCombinedFileName(dataFile, sheet);
    // The source is opened only when the data file exists. The mask IDs are handed to OpenSource
    // and then cleared whatever it returns, and a failed load stops the reading.
    if (IsFile(dataFile)) {
        look.curveRange.Clear();
        std::vector<long long> ids(a.s.MaskedDataID.begin(), a.s.MaskedDataID.end());
        const bool loaded = a.rd.OpenSource(a.s.InputData, ids, w.progress);
        a.s.MaskedDataID.clear();
        if (!loaded) return false;
    }

    // 19. The two axis sections.
    for (const TAxisSection& sec : kAxisSections) {
        TMyAxis& e = look.axisProperty[static_cast<std::size_t>(sec.entry)];
        TChartAxisLook& ax = look.Axis(sec.chartAxis);
        // A value outside asAuto .. asManual reads as asAuto.
        e.scaling = static_cast<std::uint8_t>(in.Bounded(sec.section, "Scaling", asAuto, asAuto, asManual));
        e.minimum = in.Real(sec.section, "Minimum", 0);
        e.maximum = in.Real(sec.section, "Maximum", 0);
        e.increment = in.Real(sec.section, "Increment", 0);
        ax.title = in.Text(sec.section, "Title Caption", ax.title);
        ax.titleFontName = in.Text(sec.section, "Title Font Name", ax.titleFontName);
        ax.titleFontSize = in.Bounded(sec.section, "Title Font Size", ax.titleFontSize, 1, kMaxFontSize);
        // The label font falls back to "Arial" and 9, not to the current values as the title font
        // does.
        ax.labelsFontName = in.Text(sec.section, "LabelsFont Name", "Arial");
        ax.labelsFontSize = in.Bounded(sec.section, "LabelsFont Size", 9, 1, kMaxFontSize);
        ax.tickLength = in.Bounded(sec.section, "TickLength", 5, 0, kMaxTickLength);
        ax.tickInnerLength = in.Bounded(sec.section, "TickInnerLength", 0, 0, kMaxTickLength);
        ax.minorTickCount = in.Bounded(sec.section, "MinorTickCount", 4, 0, kMaxMinorTicks);
        ax.minorTickLength = in.Bounded(sec.section, "MinorTickLength", 2, 0, kMaxTickLength);
        ax.gridVisible = in.Bool(sec.section, "Grid Visible", true);
        // Pen and pointer styles must be valid indexes, 0 .. count - 1; otherwise the fixed
        // default is used.
        ax.gridStyle = in.Bounded(sec.section, "Grid Style", psDash, 0, kPenStyleCount - 1);
        ax.logarithmic = in.Bool(sec.section, "Logarithmic", false);
    }

    // 20. Data symbols, the regression line and its range.
    TPointerLook& sym = look.dataSymbol;
    sym.style = in.Bounded(kDataSymbol, "Symbol", psCircle, 0, kPointerStyleCount - 1);
    sym.size = in.Bounded(kDataSymbol, "Size", sym.size, 1, kMaxSymbolSize);
    sym.lineWidth = in.Bounded(kDataSymbol, "Line Width", sym.lineWidth, 0, kMaxPenWidth);
    // Colours are taken as any integer, without a range check.
    sym.lineColor = in.Integer(kDataSymbol, "Line Color", sym.lineColor);
    sym.innerColor = in.Integer(kDataSymbol, "Inner Color", sym.innerColor);
    TLineLook& reg = look.regression;
    reg.style = in.Bounded(kRegression, "Line Style", psSolid, 0, kPenStyleCount - 1);
    reg.color = in.Integer(kRegression, "Line Color", reg.color);
    reg.width = in.Bounded(kRegression, "Line Width", reg.width, 0, kMaxPenWidth);
    look.curveRange.fullRange = in.Bool(kRegression, "Full Range", true);
    look.curveRange.lower = in.Text(kRegression, "Lower Limit of Range", "");
    look.curveRange.upper = in.Text(kRegression, "Upper Limit of Range", "");
    look.curveRange.points = in.Text(kRegression, "Number of Divisions", look.curveRange.points);

    // 21. The file is now the current settings file.
    a.s.rftFL = path;
    if (w.hooks) w.hooks->SettingsFileTaken(path);
    if (w.paraFiles) w.paraFiles->MoveToTop(path);
    return true;
}

// ---- New save ----------------------------------------------------------------------------------------

std::string WithSettingsExtension(const std::string& path) {
    fs::path p(path);
    // Replaces the last extension or adds one when there is none.
    p.replace_extension(settings_text::kExtension);
    return p.string();
}

TSaveDialogPreset NewSaveDialogPreset(const TAnalysis& a) {
    // The name comes from the current settings file, or else from the data file part of the
    // source.
    const std::string base = !a.s.rftFL.empty() ? a.s.rftFL : SplitCombinedFileName(a.s.InputData).file;
    const fs::path p(WithSettingsExtension(base));
    return {p.parent_path().string(), p.filename().string()};
}

bool SaveSettingsAs(TSettingsWindow& w, const std::string& chosenPath) {
    const std::string path = WithSettingsExtension(chosenPath);
    // rftFL is set before the save because SaveParametersForDataFile moves a.s.rftFL to the top of
    // the settings list.
    w.a.s.rftFL = path;
    // An existing file is replaced only after the user confirms; declining returns false without
    // writing.
    if (IsFile(path) && !prompter().question(settings_text::kOverwrite)) return false;
    if (!SaveParametersForDataFile(w, path)) return false;
    if (w.hooks) w.hooks->SettingsFileTaken(path);
    return true;
}

}  // namespace curvalon
