#include "data/ReadData.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "data/CsvFile.h"
#include "data/CsvLineSource.h"
#include "data/CsvRowReader.h"
#include "data/DataTexts.h"
#include "formula/FormulaEngine.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"
#include "support/TextFile.h"

namespace curvalon {

// ---- Formula text helpers ---------------------------------------------------------------------

namespace readdata_detail {

namespace {
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool matchesNoCase(std::string_view text, std::size_t at, std::string_view what) {
    if (at + what.size() > text.size()) return false;
    for (std::size_t i = 0; i < what.size(); ++i)
        if (upper(text[at + i]) != upper(what[i])) return false;
    return true;
}
}  // namespace

std::string ReplaceAllNoCase(std::string_view text, std::string_view what, std::string_view by) {
    if (what.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (matchesNoCase(text, i, what)) {
            out.append(by);
            i += what.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string ReplaceOutsideQuotes(std::string_view text, std::string_view what, std::string_view by) {
    if (text.empty() || what.find('"') != std::string_view::npos || by.find('"') != std::string_view::npos)
        return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t q = text.find('"', i);
        out += ReplaceAllNoCase(text.substr(i, q == std::string_view::npos ? std::string_view::npos : q - i),
                                what, by);
        if (q == std::string_view::npos) break;
        // A quoted string with its quotes; one left open runs to the end.
        const std::size_t e = text.find('"', q + 1);
        const std::size_t stop = e == std::string_view::npos ? text.size() : e + 1;
        out.append(text.substr(q, stop - q));
        i = stop;
    }
    return out;
}

namespace {
// Position of the first "X" + c not followed directly by a digit.
std::size_t findColumn(std::string_view f, int c) {
    const std::string name = "X" + std::to_string(c);
    std::size_t from = 0, p;
    while ((p = f.find(name, from)) != std::string_view::npos) {
        const std::size_t after = p + name.size();
        if (after >= f.size() || !isDigit(f[after])) return p;
        from = p + 1;
    }
    return std::string_view::npos;
}
}  // namespace

bool UsesColumn(std::string_view formula, int c) { return findColumn(formula, c) != std::string_view::npos; }

bool ConditionUsesColumn(std::string_view cond, int c) {
    const std::size_t p = findColumn(cond, c);
    if (p == std::string_view::npos) return false;
    const std::size_t after = p + 1 + std::to_string(c).size();
    const std::string_view rest = cond.substr(after);
    if (rest.starts_with("EQ\"") || rest.starts_with("NE\"")) return false;
    const std::string_view before = cond.substr(0, p);
    if (before.ends_with("\"EQ") || before.ends_with("\"NE")) return false;
    return true;
}

namespace {
// Whether letter + k with k >= from occurs as a whole name (after an operator or at the start).
bool namesFrom(std::string_view f, char letter, long long from) {
    for (std::size_t p = 0; p < f.size(); ++p) {
        if (f[p] != letter || p + 1 >= f.size() || !isDigit(f[p + 1])) continue;
        if (p > 0 && std::strchr("()*/-+^,", f[p - 1]) == nullptr) continue;
        long long k = 0;
        std::size_t q = p + 1;
        while (q < f.size() && isDigit(f[q]) && k < 1000000) k = k * 10 + (f[q++] - '0');
        if (k >= from) return true;
    }
    return false;
}
}  // namespace

bool NamesCoefficientFrom(std::string_view formula, int from) { return namesFrom(formula, 'C', from); }

}  // namespace readdata_detail

using namespace readdata_detail;

// ---- Extraction state ------------------------------------------------------------------------

struct TReadData::Extraction {
    bool active = false;
    bool exact = false;       // row by row with the persistent z and C
    TCsvRowReader reader;
    bool streaming = false;
    long long idPresRow = 0;  // lines of the streamed file passed so far
    std::vector<int> readerSlot;      // for each numeric column, its place there (or -1)
    std::vector<double> numbers;      // one streamed row's numbers
    std::vector<int> numericCols;
    std::vector<double> vals;         // one row's values of the numeric columns
    std::vector<std::string> scratch; // texts of a row whose texts are not kept

    // A formula whose program is a single load: its value is copied, not evaluated.
    struct TDirect {
        enum Kind : char { None, LoadX, LoadC, Constant } kind = None;
        std::uint32_t idx = 0;
        double k = 0;
    };
    std::vector<TDirect> vDirect;  // 0 .. Vmax-1
    TDirect yDirect, wDirect;
    std::vector<TDirect> xDirect;  // 1 .. m

    // One block of candidates k0 .. k0 + n - 1. The rows still alive sit side by side in zw
    // and cw (row j is candidate alive[j]; pos[s] is where candidate s sits) for the batch
    // evaluation.
    enum : char { stDropped = 0, stOk = 1, stMasked = 2, stPending = 3 };
    std::size_t B = 256;
    long long k0 = 0;
    std::size_t n = 0;
    bool texts = false;  // the block kept the texts of its rows
    std::vector<std::vector<std::string>> str;
    std::vector<char> state;
    std::vector<std::uint32_t> pos;
    std::vector<std::size_t> alive;
    std::vector<double> zw, cw, tmp, wt;
    std::vector<char> dead;
};

TReadData::TReadData(FormulaEngine& engine) : engine_(engine), ex_(std::make_unique<Extraction>()) {
    Loaders[fkCSV] = [](TReadData& rd, Progress* p) { return LoadCsvTable(rd, p); };
    InitializeSettings(1);
}

TReadData::~TReadData() = default;

// ---- Settings ---------------------------------------------------------------------------------

void TReadData::InitializeSettings(int m) {
    Settings = TReadSettings{};
    if (FLkind == fkSDF || FLkind == fkTSD) Settings.FixedRows = 3;
    Settings.Nx = 0;
    Settings.Xcol.assign(1, 0);
    Settings.XFunc.assign(1, "");
    SetNx(m);
}

bool TReadData::ResetSettingsAsked(int m) {
    if (!prompter().question(data_text::kResetSettings)) return false;
    InitializeSettings(m);
    return true;
}

void TReadData::SetNx(int m) {
    m = std::clamp(m, 1, kMaxExplanatory);
    const std::size_t old = Settings.Xcol.size();
    Settings.Xcol.resize(static_cast<std::size_t>(m) + 1);
    Settings.XFunc.resize(static_cast<std::size_t>(m) + 1);
    for (std::size_t i = std::max<std::size_t>(old, 1); i <= static_cast<std::size_t>(m); ++i) {
        Settings.Xcol[i] = static_cast<int>(i) + 1;
        Settings.XFunc[i] = "x";
    }
    Settings.Nx = m;
}

std::string TReadData::IndexFormat(int decimals) {
    decimals = std::clamp(decimals, 0, 10);
    return decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
}

void TReadData::BeginShow() {
    isDataModified = isMaskModified = isSettingChanged = false;
}

const char* TReadData::ChangeText() const {
    return isSettingChanged ? data_text::kChanged : data_text::kUnchanged;
}

std::string TReadData::Caption() const { return data_text::kCaptionPrefix + FileNameOnly(InputFile); }

// ---- Source -----------------------------------------------------------------------------------

void TReadData::ResetTable() {
    Table = TDataTable{};
    Table.SetRowCount(Ninit + 1);
    Table.SetColCount(3);
    Table.ResetForSource(Ninit, Ninit == 3);
    isDataSource = dsTable;
    Mask.clear();
    NumberOfRow = 0;
}

bool TReadData::OpenSource(const std::string& combinedFileName, std::vector<long long>& maskedIds,
                           Progress* progress) {
    isOpenFile = false;
    ReservedTable();
    const TSplitName name = SplitCombinedFileName(combinedFileName);
    InputFile = name.file;
    if (auto kind = FileKindOf(InputFile)) FLkind = *kind;
    switch (FLkind) {
    case fkXLS:
        SheetName = name.part;
        Ninit = 1;
        break;
    case fkCSV:
        Ninit = 1;
        break;
    case fkSDF:
    case fkTSD: {
        Ninit = 3;
        Settings.FixedRows = 3;
        Settings.FixedCols = 1;
        Settings.ItemExist = true;
        auto v = TDataTable::LabelNumber(name.part);
        BurstID = v && *v >= 0 && *v <= 65535 && name.part.find('#') == std::string::npos
                      ? static_cast<std::uint16_t>(*v)
                      : 0;
        break;
    }
    }
    ResetTable();
    bool ok;
    if (Loaders[FLkind]) {
        ok = Loaders[FLkind](*this, progress);
    } else {
        prompter().message(MsgKind::Error, data_text::kUnsupportedKind);
        ok = false;
    }
    // The sheet or burst the name asked for, when another one (or none) was loaded in its place.
    PartSubstituted = false;
    if (!name.part.empty()) {
        if (FLkind == fkXLS) {
            PartSubstituted = SheetName != name.part;
        } else if (FLkind == fkSDF || FLkind == fkTSD) {
            const auto v = TDataTable::LabelNumber(name.part);
            PartSubstituted = !v || name.part.find('#') != std::string::npos || *v != BurstID;
        }
    }
    ApplyMasks(maskedIds);
    isOpenFile = true;
    return ok;
}

std::string TReadData::ConfirmedFileName() {
    if (FLkind == fkSDF || FLkind == fkTSD) SheetName = std::to_string(BurstID);
    return JoinCombinedFileName(InputFile, SheetName);
}

void TReadData::ApplyMasks(std::vector<long long>& maskedIds) {
    for (long long p : maskedIds) {
        if (p < 0 || p + Ninit >= Table.RowCount()) {
            prompter().message(MsgKind::Warning, data_text::kMaskMissing);
            break;
        }
        if (static_cast<std::size_t>(p) < Mask.size()) Mask[static_cast<std::size_t>(p)] = rpMasked;
    }
    maskedIds.clear();
}

// ---- Backup -----------------------------------------------------------------------------------

void TReadData::ReservedTable() {
    TempInputFile = InputFile;
    TempTable = Table;
    RowCount_TempTable = Table.RowCount();
    ColCount_TempTable = Table.ColCount();
}

void TReadData::Cancel() {
    if (!TempTable) return;
    InputFile = TempInputFile;
    Table = *TempTable;
}

void TReadData::ReleaseBackup() {
    TempTable.reset();
    RowCount_TempTable = ColCount_TempTable = 0;
}

// ---- Confirmation -----------------------------------------------------------------------------

TConfirm TReadData::Confirm(const std::function<bool()>& saveTable) {
    Vmax = 0;
    for (int i = 1; i <= kMaxVariables; ++i) {
        isDefVar[static_cast<std::size_t>(i - 1)] = !TrimView(Settings.VarDef[static_cast<std::size_t>(i)]).empty();
        if (isDefVar[static_cast<std::size_t>(i - 1)]) Vmax = i;
    }
    Cmax = Table.ColCount() - 1;
    const int mm = m();
    for (int i = 1; i <= mm; ++i) {
        if (Settings.Xcol[static_cast<std::size_t>(i)] < 0) {
            prompter().message(MsgKind::Error, data_text::kSelectAllX);
            return TConfirm::Rejected;
        }
    }
    Ycol = Settings.Ycol;
    Indxcol = -1;
    IndexFunc.clear();
    if (Settings.IndexShown) {
        Indxcol = Settings.IndexCol;
        if (Settings.NumericalTreatment) {
            IndexFunc = std::string(TrimView(Settings.IndexFormula));
            if (IndexFunc.empty()) {
                Focus = TFocus::IndexTab;
                prompter().message(MsgKind::Error, data_text::kEnterIndexFormula);
                return TConfirm::Rejected;
            }
        }
        IndexDecimals = std::clamp(Settings.Decimals, 0, 10);
        fmt_Index = IndexFormat(IndexDecimals);
    }
    Xcol.assign(static_cast<std::size_t>(mm) + 1, 0);
    for (int i = 1; i <= mm; ++i)
        Xcol[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::clamp(Settings.Xcol[static_cast<std::size_t>(i)], 0, 32767));
    SkipRow = Settings.SkipRow;
    // The step's spin control never goes below 1; a lower value from elsewhere reads as 1.
    StepRow = std::max(Settings.StepRow, 1);
    LastRow = Settings.LastRow;
    if (!Compile()) return TConfirm::Rejected;
    if (isDataModified) {
        if (prompter().question(isOpenFile ? data_text::kSaveModifiedFile : data_text::kSaveNewTable)) {
            if (saveTable) saveTable();
        } else {
            isDataSource = dsTable;
        }
    }
    return TConfirm::Confirmed;
}

bool TReadData::CompileFailed(const char* message, TFocus focus, int row) {
    StatusText = message;
    Focus = focus;
    FocusRow = row;
    return false;
}

std::string TReadData::TranslateCommon(std::string t) const {
    for (int c = 0; c <= Cmax; ++c)
        t = ReplaceAllNoCase(t, "A" + std::to_string(c), "X" + std::to_string(c));
    for (int i = Vmax; i >= 1; --i)
        if (isDefVar[static_cast<std::size_t>(i - 1)])
            t = ReplaceAllNoCase(t, "V" + std::to_string(i), "X" + std::to_string(Cmax + i));
    return t;
}

namespace {
std::string stripSingleQuotes(std::string s) {
    if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') return s.substr(1, s.size() - 2);
    return s;
}
}  // namespace

bool TReadData::Compile() {
    const int mm = m();
    Cmax = Table.ColCount() - 1;
    Focus = TFocus::None;
    FocusRow = 0;
    if (Xcol.size() != static_cast<std::size_t>(mm) + 1) {
        // Compiled without Confirm (the command-line program): take the settings as they are.
        Vmax = 0;
        for (int i = 1; i <= kMaxVariables; ++i) {
            isDefVar[static_cast<std::size_t>(i - 1)] = !TrimView(Settings.VarDef[static_cast<std::size_t>(i)]).empty();
            if (isDefVar[static_cast<std::size_t>(i - 1)]) Vmax = i;
        }
        Xcol.assign(static_cast<std::size_t>(mm) + 1, 0);
        for (int i = 1; i <= mm; ++i)
            Xcol[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
                std::clamp(Settings.Xcol[static_cast<std::size_t>(i)], 0, 32767));
    }
    isData.assign(static_cast<std::size_t>(Cmax) + 1, 0);
    z.assign(static_cast<std::size_t>(Cmax + 1 + Vmax), 0.0);
    C.assign(static_cast<std::size_t>(mm) + 1, 0.0);
    XFunc.assign(static_cast<std::size_t>(mm) + 1, std::string());
    VFunc.assign(static_cast<std::size_t>(Vmax), std::string());
    ex_->active = false;

    long long R = 0;
    if (isDataSource == dsFile) {
        R = NumberOfRow;
    } else if (Table.RowCount() > 0) {
        R = TDataTable::LabelNumber(Table.Cell(0, Table.RowCount() - 1)).value_or(0);
    }
    const long long step = std::max(StepRow, 1);
    nofdata = (LastRow < 1 || R < LastRow) ? (R - SkipRow) / step : (LastRow - SkipRow) / step;
    if (nofdata <= 0) {
        nofdata = 0;
        return CompileFailed(data_text::kNoRows, TFocus::None);
    }

    const int xmax = Cmax + Vmax;
    auto check = [&](const std::string& f) {
        try {
            return engine_.CheckFunc(f, mm, xmax);
        } catch (const FormulaError&) {
            return false;
        }
    };

    // Variables: columns, then the earlier variables.
    for (int j = 1; j <= Vmax; ++j) {
        if (!isDefVar[static_cast<std::size_t>(j - 1)]) continue;
        std::string t = stripSingleQuotes(std::string(TrimView(Settings.VarDef[static_cast<std::size_t>(j)])));
        t = engine_.ReformFuncCommon(t);
        for (int c = 0; c <= Cmax; ++c)
            t = ReplaceAllNoCase(t, "A" + std::to_string(c), "X" + std::to_string(c));
        for (int i = j - 1; i >= 1; --i)
            if (isDefVar[static_cast<std::size_t>(i - 1)])
                t = ReplaceAllNoCase(t, "V" + std::to_string(i), "X" + std::to_string(Cmax + i));
        const std::string up = UpperAscii(t);
        const std::size_t v = up.find('V');
        if (v != std::string::npos && v + 1 < up.size() && up[v + 1] >= '0' && up[v + 1] <= '9')
            return CompileFailed(data_text::kUndefinedVariable, TFocus::VarDef, j);
        VFunc[static_cast<std::size_t>(j - 1)] = t;
    }

    // Display names.
    ItemName = TItem{};
    ItemName.y = "y";
    for (int i = 1; i <= mm && i < kNumXNames; ++i) ItemName.x[static_cast<std::size_t>(i)] = "x" + std::to_string(i);
    const std::string yUpper = UpperAscii(TrimView(Settings.YFunc));
    {
        std::string cell = SkipRow > 0 ? stripSingleQuotes(Table.Cell(Ycol, SkipRow)) : std::string();
        if (SkipRow > 0 && yUpper == "Y" && !cell.empty())
            ItemName.y = cell;
        else
            ItemName.y = DisplayName(Settings.YFunc);
    }
    for (int i = 1; i <= mm && i < kNumXNames; ++i) {
        const std::string& f = Settings.XFunc[static_cast<std::size_t>(i)];
        if (UpperAscii(TrimView(f)) == "X") {
            std::string cell = stripSingleQuotes(Table.Cell(Xcol[static_cast<std::size_t>(i)], SkipRow));
            ItemName.x[static_cast<std::size_t>(i)] = cell.empty() ? "X" : cell;
        } else {
            ItemName.x[static_cast<std::size_t>(i)] = DisplayName(f);
        }
    }
    if (Settings.ItemExist) {
        if (yUpper == "Y") ItemName.y = Table.Cell(Ycol, 1);
        if (mm == 1 && UpperAscii(TrimView(Settings.XFunc[1])) == "X") ItemName.x[1] = Table.Cell(Xcol[1], 1);
    }

    // Objective.
    {
        std::string t = ReplaceAllNoCase(Settings.YFunc, "Y", "X" + std::to_string(Ycol));
        t = engine_.ReformFuncCommon(TranslateCommon(t));
        if (!check(t)) return CompileFailed(data_text::kBadObjective, TFocus::Objective);
        YFunc = t;
    }
    // Explanatory variables: a bare X names the variable's column; EXP and MAX keep their X.
    for (int i = 1; i <= mm; ++i) {
        std::string t = ReplaceAllNoCase(Settings.XFunc[static_cast<std::size_t>(i)], "EXP", "EP");
        t = ReplaceAllNoCase(t, "MAX", "MA");
        t = ReplaceAllNoCase(t, "X", "X" + std::to_string(Xcol[static_cast<std::size_t>(i)]));
        t = ReplaceAllNoCase(t, "EP", "EXP");
        t = ReplaceAllNoCase(t, "MA", "MAX");
        t = engine_.ReformFuncCommon(TranslateCommon(t));
        if (!check(t)) return CompileFailed(data_text::kBadExplanatory, TFocus::Explanatory, i);
        XFunc[static_cast<std::size_t>(i)] = t;
    }
    // Weight: Y and Xi are the transformed values.
    {
        std::string t = ReplaceOutsideQuotes(UpperAscii(Settings.WtFunc), "Y", "C0");
        for (int i = 1; i <= mm; ++i)
            t = ReplaceOutsideQuotes(t, "X" + std::to_string(i), "C" + std::to_string(i));
        t = engine_.ReformFuncCommon(TranslateCommon(t));
        if (!check(t)) return CompileFailed(data_text::kBadWeight, TFocus::Weight);
        WtFunc = t;
    }
    // Condition (compiled even when it is off; the engine checks it when it runs).
    {
        std::string t = ReplaceOutsideQuotes(Settings.Condition, "Y", "C0");
        for (int i = 1; i <= mm; ++i)
            t = ReplaceOutsideQuotes(t, "X" + std::to_string(i), "C" + std::to_string(i));
        for (int c = 0; c <= Cmax; ++c)
            t = ReplaceOutsideQuotes(t, "A" + std::to_string(c), "X" + std::to_string(c));
        for (int i = Vmax; i >= 1; --i)
            if (isDefVar[static_cast<std::size_t>(i - 1)])
                t = ReplaceAllNoCase(t, "V" + std::to_string(i), "X" + std::to_string(Cmax + i));
        t = engine_.ReformFuncCommon(t);
        static constexpr std::pair<const char*, const char*> kOps[] = {
            {"<=", "LE"}, {">=", "GE"}, {"<>", "NE"}, {"<", "LT"}, {">", "GT"}, {"=", "EQ"}};
        for (const auto& [from, to] : kOps) t = ReplaceOutsideQuotes(t, from, to);
        Discriminant = t;
    }
    // Index formula.
    if (!IndexFunc.empty()) {
        std::string t = engine_.ReformFuncCommon(TranslateCommon(IndexFunc));
        if (!check(t)) return CompileFailed(data_text::kBadIndexFormula, TFocus::None);
        IndexFunc = t;
    }
    // Columns read as numbers.
    for (int c = 0; c <= Cmax; ++c) {
        bool used = UsesColumn(YFunc, c) || UsesColumn(WtFunc, c) ||
                    (!IndexFunc.empty() && UsesColumn(IndexFunc, c)) ||
                    (Settings.ConditionOn && ConditionUsesColumn(Discriminant, c));
        for (const auto& f : VFunc) used = used || UsesColumn(f, c);
        for (int i = 1; i <= mm && !used; ++i) used = UsesColumn(XFunc[static_cast<std::size_t>(i)], c);
        isData[static_cast<std::size_t>(c)] = used;
    }
    condOn_ = Settings.ConditionOn;
    indexShown_ = Settings.IndexShown;
    StatusText.clear();
    return true;
}

std::string TReadData::DisplayName(const std::string& t) const {
    if (t.size() >= 2 && t.size() <= 4 &&
        std::all_of(t.begin() + 1, t.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        const int n = std::stoi(t.substr(1));
        const char first = UpperAscii(t.substr(0, 1))[0];
        if (first == 'A' && Settings.ItemExist) return Table.Cell(n, 1);
        if (first == 'V' && n >= 1 && n <= kMaxVariables && !Settings.VarRemark[static_cast<std::size_t>(n)].empty())
            return Settings.VarRemark[static_cast<std::size_t>(n)];
    }
    return t;
}

std::string TReadData::CopySettings() const {
    std::string s = data_text::kCopyDataFile;
    s += InputFile.empty() ? std::string(data_text::kCopyUnknownFile) : FileNameOnly(InputFile);
    if (FLkind == fkXLS) s += data_text::kCopySheet + SheetName;
    if (FLkind == fkSDF || FLkind == fkTSD) s += data_text::kCopyBurst + SheetName;
    s += "\r\n";
    s += data_text::kCopyObjective;
    s += "\t" + ItemName.y;
    for (int i = 1; i <= m() && i < kNumXNames; ++i)
        s += "\r\n" + std::string(data_text::kCopyExplanatory) + std::to_string(i) + "\t" +
             ItemName.x[static_cast<std::size_t>(i)];
    if (Settings.ConditionOn) s += "\r\n" + std::string(data_text::kCopyCondition) + "\t" + Settings.Condition;
    return s;
}


// ---- Extraction -------------------------------------------------------------------------------
//
// Candidates are prepared in blocks: the texts of up to B rows are read (from the table or the
// streamed file), the needed columns parsed, and the variables, y, the xi and the weight are
// evaluated for the whole block by the engine's batch replay. The condition and the index,
// whose failures reach the caller of get and whose messages must come one row at a time, are
// evaluated in get itself.
//
// The batch gives the same values as row-by-row evaluation as long as no formula reads a value
// before this row has computed it (a coefficient Ck in the objective or in an xi formula with
// k >= i, or a later variable in a variable definition): then the value would be the previous
// row's, and such settings are evaluated row by row with the persistent z and C.

namespace {
bool namesLaterVariable(std::string_view f, int Cmax, int j) {
    // X(Cmax + i) for i >= j, written directly by the user.
    for (std::size_t p = 0; p < f.size(); ++p) {
        if (f[p] != 'X' || p + 1 >= f.size() || f[p + 1] < '0' || f[p + 1] > '9') continue;
        if (p > 0 && std::strchr("()*/-+^,", f[p - 1]) == nullptr) continue;
        long long k = 0;
        std::size_t q = p + 1;
        while (q < f.size() && f[q] >= '0' && f[q] <= '9' && k < 1000000) k = k * 10 + (f[q++] - '0');
        if (k >= static_cast<long long>(Cmax) + j) return true;
    }
    return false;
}


bool maskedRow(const std::vector<TRowProperty>& mask, long long r) {
    return r >= 0 && static_cast<std::size_t>(r) < mask.size() && mask[static_cast<std::size_t>(r)] == rpMasked;
}

// The value of a formula with a single load for one row.
using TDirect = TReadData::Extraction::TDirect;
inline double directValue(const TDirect& d, const double* zr, const double* cr) {
    return d.kind == TDirect::LoadX ? zr[d.idx] : d.kind == TDirect::LoadC ? cr[d.idx] : d.k;
}

// Whether a formula compiles to one load of an X or C value or of a constant, which then is
// what Func gives, bit for bit, without any fault: "X3", "(X3)", "C0", "1", "2.5".
TDirect directForm(FormulaEngine& engine, const std::string& f, std::size_t nx, std::size_t nc) {
    TDirect d;
    int result = -1;
    const std::vector<SlotOp> ops = engine.SlotProgram(f, nx, nc, result);
    // Slot 0 keeps its value from one evaluation to the next, so a load into it is no copy.
    if (ops.size() != 1 || ops[0].a != result || result == 0) return d;
    switch (ops[0].kind) {
    case SlotOp::LoadX:
        if (ops[0].idx < nx) d = {TDirect::LoadX, ops[0].idx, 0};
        break;
    case SlotOp::LoadC:
        if (ops[0].idx < nc) d = {TDirect::LoadC, ops[0].idx, 0};
        break;
    case SlotOp::LoadK: d = {TDirect::Constant, 0, ops[0].k}; break;
    default: break;
    }
    return d;
}

void fillFromTable(const TDataTable& t, int gridRow, int Cmax, std::vector<std::string>& Str) {
    if (gridRow < 0 || gridRow >= t.RowCount()) {
        for (int c = 1; c <= Cmax; ++c) Str[static_cast<std::size_t>(c)].clear();
        return;
    }
    const auto& row = t.Row(gridRow);
    for (int c = 1; c <= Cmax; ++c) {
        auto& s = Str[static_cast<std::size_t>(c)];
        if (static_cast<std::size_t>(c) < row.size())
            s = row[static_cast<std::size_t>(c)];
        else
            s.clear();
    }
}

}  // namespace

void TReadData::ReadyReadData() {
    Extraction& e = *ex_;
    e.reader.close();
    e.streaming = false;
    e.idPresRow = 0;
    e.k0 = 0;
    e.n = 0;
    e.active = true;
    const std::size_t W = static_cast<std::size_t>(Cmax) + 1;
    e.B = std::clamp<std::size_t>(65536 / W, 1, 256);
    e.numericCols.clear();
    for (int c = 0; c <= Cmax && static_cast<std::size_t>(c) < isData.size(); ++c)
        if (isData[static_cast<std::size_t>(c)]) e.numericCols.push_back(c);
    e.vals.assign(e.numericCols.size(), 0.0);
    bool stale = forceRowByRow || NamesCoefficientFrom(YFunc, 0);
    for (int j = 1; j <= Vmax && !stale; ++j)
        stale = NamesCoefficientFrom(VFunc[static_cast<std::size_t>(j - 1)], 0) ||
                namesLaterVariable(VFunc[static_cast<std::size_t>(j - 1)], Cmax, j);
    for (int i = 1; i <= m() && !stale && static_cast<std::size_t>(i) < XFunc.size(); ++i)
        stale = NamesCoefficientFrom(XFunc[static_cast<std::size_t>(i)], i);
    e.exact = stale;
    // Formulas that only copy a value (a column as it is, a weight of 1) are recognised once.
    e.vDirect.assign(VFunc.size(), TDirect{});
    e.xDirect.assign(XFunc.size(), TDirect{});
    e.yDirect = e.wDirect = TDirect{};
    if (!e.exact) {
        const std::size_t nx = z.size(), nc = C.size();
        for (int j = 1; j <= Vmax && static_cast<std::size_t>(j) <= VFunc.size(); ++j)
            if (isDefVar[static_cast<std::size_t>(j - 1)])
                e.vDirect[static_cast<std::size_t>(j - 1)] = directForm(engine_, VFunc[static_cast<std::size_t>(j - 1)], nx, nc);
        e.yDirect = directForm(engine_, YFunc, nx, nc);
        for (std::size_t i = 1; i < XFunc.size(); ++i) e.xDirect[i] = directForm(engine_, XFunc[i], nx, nc);
        e.wDirect = directForm(engine_, WtFunc, nx, nc);
    }
    if (isDataSource == dsFile && FLkind == fkCSV) {
        // The reader parses the needed columns of the streamed rows (on several threads for a
        // large file); the label column 0 is the row number, not a field of the line.
        TCsvRowReader::Options o = StreamOptions;
        o.maxField = static_cast<std::size_t>(std::max(Cmax, 0));
        o.numberCols.clear();
        e.readerSlot.assign(e.numericCols.size(), -1);
        for (std::size_t j = 0; j < e.numericCols.size(); ++j) {
            if (e.numericCols[j] < 1) continue;
            e.readerSlot[j] = static_cast<int>(o.numberCols.size());
            o.numberCols.push_back(e.numericCols[j]);
        }
        e.numbers.assign(o.numberCols.size(), kNotANumberCell);
        std::string err;
        if (e.reader.open(InputFile, std::move(o), &err))
            e.streaming = true;
        else
            prompter().message(MsgKind::Error, err);
    }
}

void TReadData::EndReadData() {
    Extraction& e = *ex_;
    e.reader.close();
    e.streaming = false;
    e.active = false;
    e.n = 0;
    // Give the block memory back: a run of a wide table may have used a lot.
    e.str = {};
    e.zw = {};
    e.cw = {};
    e.tmp = {};
    e.wt = {};
    e.scratch = {};
}

bool TReadData::fetchRow(long long r, std::vector<std::string>* S, double* vals) {
    Extraction& e = *ex_;
    const std::size_t width = static_cast<std::size_t>(Cmax) + 1;
    bool parsed = false;                                // the reader gave the numbers of the streamed row
    const std::vector<std::string>* texts = S;          // the row's texts, when it has them
    const std::vector<std::string>* cells = nullptr;    // else the table's row, when it has one
    if (S) {
        if (S->size() < width) S->resize(width);
        (*S)[0] = std::to_string(r + 1);
    }
    if (isDataSource == dsTable) {
        const int gridRow = static_cast<int>(std::min<long long>(r + Ninit, 1LL << 30));
        if (S)
            fillFromTable(Table, gridRow, Cmax, *S);
        else if (gridRow >= 0 && gridRow < Table.RowCount())
            cells = &Table.Row(gridRow);
    } else if (FLkind == fkCSV) {
        if (S)
            for (int c = 1; c <= Cmax; ++c) (*S)[static_cast<std::size_t>(c)].clear();
        while (e.streaming && e.idPresRow < r) {
            if (!e.reader.skip()) e.streaming = false;
            ++e.idPresRow;
        }
        if (e.streaming && e.idPresRow == r) {
            if (S ? e.reader.read(*S, e.numbers.data()) : e.reader.readNumbers(e.numbers.data()))
                parsed = true;
            else
                e.streaming = false;
            ++e.idPresRow;
        }
    } else {
        std::vector<std::string>& T = S ? *S : e.scratch;
        if (T.size() < width) T.resize(width);
        for (int c = 1; c <= Cmax; ++c) T[static_cast<std::size_t>(c)].clear();
        if (SeriesRowTexts) SeriesRowTexts(r, T);
        texts = &T;
    }
    for (std::size_t j = 0; j < e.numericCols.size(); ++j) {
        const auto c = static_cast<std::size_t>(e.numericCols[j]);
        double v;
        if (c == 0) {
            // The row number, which Str[0] holds in decimal.
            v = static_cast<double>(r + 1);
        } else if (parsed && e.readerSlot[j] >= 0) {
            v = e.numbers[static_cast<std::size_t>(e.readerSlot[j])];
        } else if (texts) {
            v = ParseCellNumber((*texts)[c]).value_or(kNotANumberCell);
        } else if (cells && c < cells->size()) {
            v = ParseCellNumber((*cells)[c]).value_or(kNotANumberCell);
        } else {
            v = kNotANumberCell;  // an empty cell
        }
        if (v > 1e38) return false;
        vals[j] = v;
    }
    return true;
}

void TReadData::prepareBlock(long long k, bool texts) {
    Extraction& e = *ex_;
    const std::size_t W = z.size();
    e.k0 = k;
    e.n = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(e.B), nofdata - k + 1));
    e.texts = texts;
    if (texts && e.str.size() < e.n) e.str.resize(e.n);
    e.state.assign(e.n, Extraction::stDropped);
    e.pos.assign(e.n, 0);
    e.alive.clear();
    e.zw.resize(e.n * W);
    for (std::size_t s = 0; s < e.n; ++s) {
        const long long r = CandidateRow(e.k0 + static_cast<long long>(s));
        if (maskedRow(Mask, r)) {
            e.state[s] = Extraction::stMasked;
            continue;
        }
        if (!fetchRow(r, texts ? &e.str[s] : nullptr, e.vals.data())) continue;
        double* zr = e.zw.data() + e.alive.size() * W;
        std::copy(z.begin(), z.end(), zr);
        for (std::size_t j = 0; j < e.numericCols.size(); ++j) zr[e.numericCols[j]] = e.vals[j];
        e.pos[s] = static_cast<std::uint32_t>(e.alive.size());
        e.alive.push_back(s);
        e.state[s] = Extraction::stPending;
    }
}

void TReadData::evaluateBlock() {
    Extraction& e = *ex_;
    const std::size_t W = z.size();
    const std::size_t M = C.size();
    std::size_t na = e.alive.size();
    e.cw.resize(na * M);
    for (std::size_t j = 0; j < na; ++j) std::copy(C.begin(), C.end(), e.cw.data() + j * M);
    // Evaluates f for the alive rows into column col of dst (row width dw); rows that fail are
    // dropped.
    auto stage = [&](const std::string& f, const TDirect& d, double* dst, std::size_t dw, std::size_t col) {
        if (d.kind != TDirect::None) {
            for (std::size_t j = 0; j < na; ++j) dst[j * dw + col] = directValue(d, e.zw.data() + j * W, e.cw.data() + j * M);
            engine_.isError = false;  // as the batch leaves it
            return;
        }
        e.tmp.resize(na);
        e.dead.assign(na, 0);
        bool anyDead = false;
        std::size_t i = 0;
        while (i < na) {
            const std::size_t got = engine_.FuncBatch(
                f, na - i, VarColumns::rows(e.zw.data() + i * W, W, static_cast<std::ptrdiff_t>(W)),
                VarColumns::rows(e.cw.data() + i * M, M, static_cast<std::ptrdiff_t>(M)), e.tmp.data() + i);
            i += got;
            if (i < na) {
                e.dead[i++] = 1;
                anyDead = true;
            }
        }
        for (std::size_t j = 0; j < na; ++j)
            if (!e.dead[j]) dst[j * dw + col] = e.tmp[j];
        if (!anyDead) return;
        std::size_t w = 0;
        for (std::size_t j = 0; j < na; ++j) {
            if (e.dead[j]) {
                e.state[e.alive[j]] = Extraction::stDropped;
                continue;
            }
            if (w != j) {
                std::copy_n(e.zw.data() + j * W, W, e.zw.data() + w * W);
                std::copy_n(e.cw.data() + j * M, M, e.cw.data() + w * M);
                if (dst != e.zw.data() && dst != e.cw.data()) dst[w * dw + col] = dst[j * dw + col];
                e.alive[w] = e.alive[j];
            }
            ++w;
        }
        na = w;
        e.alive.resize(na);
    };
    const TDirect none;
    for (int j = 1; j <= Vmax && na > 0; ++j)
        if (isDefVar[static_cast<std::size_t>(j - 1)])
            stage(VFunc[static_cast<std::size_t>(j - 1)], e.vDirect[static_cast<std::size_t>(j - 1)], e.zw.data(), W,
                  static_cast<std::size_t>(Cmax + j));
    if (na > 0) stage(YFunc, e.yDirect, e.cw.data(), M, 0);
    // The compiled x formulas are those of the last BeginReadData: m may have changed since
    // (a dialog changed it and was cancelled).
    const int compiledX = std::min(m(), static_cast<int>(XFunc.size()) - 1);
    for (int i = 1; i <= compiledX && na > 0; ++i)
        stage(XFunc[static_cast<std::size_t>(i)],
              static_cast<std::size_t>(i) < e.xDirect.size() ? e.xDirect[static_cast<std::size_t>(i)] : none,
              e.cw.data(), M, static_cast<std::size_t>(i));
    e.wt.assign(na, 0.0);
    if (na > 0) stage(WtFunc, e.wDirect, e.wt.data(), 1, 0);
    for (std::size_t j = 0; j < na; ++j) {
        e.pos[e.alive[j]] = static_cast<std::uint32_t>(j);
        e.state[e.alive[j]] = Extraction::stOk;
    }
}

bool TReadData::get(long long k, double& y, double& Wt, std::vector<double>& x, std::vector<std::string>& Str,
                    std::string& indx, bool& isErr) {
    isErr = false;
    if (k < 1 || k > nofdata) return false;
    Extraction& e = *ex_;
    if (!e.active) ReadyReadData();
    // As many x as were compiled (m may have changed since BeginReadData).
    const int mm = std::min({m(), static_cast<int>(XFunc.size()) - 1, static_cast<int>(C.size()) - 1});
    const std::size_t W = z.size();
    const std::size_t M = C.size();

    if (k < e.k0 || k >= e.k0 + static_cast<long long>(e.n) || !e.texts) {
        prepareBlock(k, true);
        if (!e.exact) evaluateBlock();
    }

    // ---- Deliver candidate k.
    const std::size_t s = static_cast<std::size_t>(k - e.k0);
    const long long r = CandidateRow(k);
    if (e.state[s] == Extraction::stMasked || maskedRow(Mask, r)) return false;
    if (Str.size() < static_cast<std::size_t>(Cmax) + 1) Str.resize(static_cast<std::size_t>(Cmax) + 1);
    for (int c = 0; c <= Cmax; ++c) std::swap(Str[static_cast<std::size_t>(c)], e.str[s][static_cast<std::size_t>(c)]);
    if (x.size() < static_cast<std::size_t>(mm) + 1) x.resize(static_cast<std::size_t>(mm) + 1);

    double w = 0;
    if (e.exact) {
        if (e.state[s] != Extraction::stPending) return false;
        const double* zr = e.zw.data() + e.pos[s] * W;
        for (int c : e.numericCols) z[static_cast<std::size_t>(c)] = zr[c];
        try {
            for (int j = 1; j <= Vmax; ++j)
                if (isDefVar[static_cast<std::size_t>(j - 1)])
                    z[static_cast<std::size_t>(Cmax + j)] = engine_.Func(VFunc[static_cast<std::size_t>(j - 1)], z, C);
            C[0] = engine_.Func(YFunc, z, C);
        } catch (const FormulaError&) {
            return false;
        }
        for (int i = 1; i <= mm; ++i) {
            try {
                C[static_cast<std::size_t>(i)] = engine_.Func(XFunc[static_cast<std::size_t>(i)], z, C);
            } catch (const FormulaError&) {
                return false;
            }
            if (engine_.isError && prompter().question(data_text::kStopCalculation)) {
                isErr = true;
                return false;
            }
        }
        try {
            w = engine_.Func(WtFunc, z, C);
        } catch (const FormulaError&) {
            return false;
        }
    } else {
        if (e.state[s] != Extraction::stOk) return false;
        std::copy_n(e.zw.data() + e.pos[s] * W, W, z.begin());
        std::copy_n(e.cw.data() + e.pos[s] * M, M, C.begin());
        w = e.wt[e.pos[s]];
    }
    y = C[0];
    for (int i = 1; i <= mm; ++i) x[static_cast<std::size_t>(i)] = C[static_cast<std::size_t>(i)];
    Wt = w;

    if (condOn_) {
        x[0] = y;
        if (!engine_.isConditional(Discriminant, Str, z, x, isErr)) return false;
    }
    if (indexShown_) {
        if (!IndexFunc.empty()) {
            const double v = engine_.Func(IndexFunc, z, C);
            if (engine_.isError && !prompter().question(data_text::kIndexConvertError)) {
                isErr = true;
                return false;
            }
            indx = FormatFixed(v, IndexDecimals);
        } else {
            indx = Indxcol >= 0 && static_cast<std::size_t>(Indxcol) < Str.size() ? Str[static_cast<std::size_t>(Indxcol)]
                                                                                 : std::string();
        }
    } else {
        indx.clear();
    }
    return true;
}

bool TReadData::ExtractObservations(TObservationArrays& out, bool withIndex) {
    Extraction& e = *ex_;
    if (!e.active) ReadyReadData();
    e.n = 0;
    const int mm = m();
    const auto um = static_cast<std::size_t>(mm);
    const auto deliver = [&](long long r, double y, double w, const double* x) {
        if (r >= 0 && static_cast<std::size_t>(r) < Mask.size()) Mask[static_cast<std::size_t>(r)] = rpUsed;
        out.rowNo.push_back(static_cast<int>(r + 1));
        out.y.push_back(y);
        out.w.push_back(w);
        if (withIndex) out.indx.emplace_back();
        out.x.insert(out.x.end(), x, x + um);
    };

    // Rows need their texts for a condition or an index, and a formula that reads a value
    // before its row has computed it is evaluated row by row: get does both.
    if (e.exact || condOn_ || indexShown_ || XFunc.size() != um + 1 || C.size() != um + 1) {
        std::vector<double> xv(um + 1);
        std::vector<std::string> Str;
        std::string indx;
        for (long long k = 1; k <= nofdata; ++k) {
            double yv, wv;
            bool isErr = false;
            if (!get(k, yv, wv, xv, Str, indx, isErr)) {
                if (isErr) return false;
                continue;
            }
            const long long r = CandidateRow(k);
            if (r >= 0 && static_cast<std::size_t>(r) < Mask.size()) Mask[static_cast<std::size_t>(r)] = rpUsed;
            out.rowNo.push_back(static_cast<int>(r + 1));
            out.y.push_back(yv);
            out.w.push_back(wv);
            if (withIndex) out.indx.push_back(indx);
            out.x.insert(out.x.end(), xv.begin() + 1, xv.end());
        }
        return true;
    }

    bool direct = e.yDirect.kind != TDirect::None && e.wDirect.kind != TDirect::None;
    for (std::size_t i = 1; i <= um && direct; ++i) direct = e.xDirect[i].kind != TDirect::None;
    for (int j = 1; j <= Vmax && direct; ++j)
        direct = !isDefVar[static_cast<std::size_t>(j - 1)] || e.vDirect[static_cast<std::size_t>(j - 1)].kind != TDirect::None;

    if (direct) {
        // Every formula copies a value: the numbers of a row go straight into the arrays. zr and
        // cr are z and C as get leaves them after each observation.
        std::vector<double> zr(z), cr(C);
        bool any = false;
        const std::size_t nNum = e.numericCols.size();
        const bool streamed = isDataSource == dsFile && FLkind == fkCSV;
        const std::size_t stride = e.numbers.size();
        const long long lastRow = CandidateRow(nofdata);
        double* const vals = e.vals.data();
        constexpr std::size_t kBlock = 256;
        std::array<int, kBlock> rowBlock;
        std::array<double, kBlock> yBlock, wBlock;
        std::vector<double> xBlock(kBlock * um);
        std::size_t inBlock = 0;
        auto flush = [&] {
            out.rowNo.insert(out.rowNo.end(), rowBlock.begin(), rowBlock.begin() + inBlock);
            out.y.insert(out.y.end(), yBlock.begin(), yBlock.begin() + inBlock);
            out.w.insert(out.w.end(), wBlock.begin(), wBlock.begin() + inBlock);
            out.x.insert(out.x.end(), xBlock.begin(), xBlock.begin() + inBlock * um);
            if (withIndex) out.indx.resize(out.indx.size() + inBlock);
            inBlock = 0;
        };
        // The usual case: y, the x and the weight are columns of the file or numbers, and every
        // column is one the reader parses. A row's observation is then taken straight from its
        // numbers, and z and C are left as the general path leaves them.
        bool plain = streamed && e.readerSlot.size() == nNum;
        for (int j = 1; j <= Vmax && plain; ++j) plain = !isDefVar[static_cast<std::size_t>(j - 1)];
        for (std::size_t j = 0; j < nNum && plain; ++j) plain = e.readerSlot[j] >= 0;
        auto slotOf = [&](const TDirect& d) {
            if (!plain || d.kind != TDirect::LoadX) return -1;
            for (std::size_t j = 0; j < nNum; ++j)
                if (static_cast<std::uint32_t>(e.numericCols[j]) == d.idx) return e.readerSlot[j];
            return -1;
        };
        const int ySlot = slotOf(e.yDirect), wSlot = slotOf(e.wDirect);
        std::vector<int> xSlot(um + 1, -1);
        plain = plain && ySlot >= 0 && (wSlot >= 0 || e.wDirect.kind == TDirect::Constant);
        for (std::size_t i = 1; i <= um && plain; ++i) plain = (xSlot[i] = slotOf(e.xDirect[i])) >= 0;
        const double wConstant = e.wDirect.k;
        // Lines base .. base + got - 1 taken from the reader in one go: rows holds their numbers.
        const double* rows = nullptr;
        long long base = 0, got = 0;
        for (long long k = 1; k <= nofdata; ++k) {
            const long long r = CandidateRow(k);
            if (maskedRow(Mask, r)) continue;
            if (streamed && r >= base + got) {
                // The lines up to r are passed over as fetchRow would; then as many lines as
                // the reader has parsed are taken at once.
                while (e.streaming && e.idPresRow < r) {
                    if (!e.reader.skip()) e.streaming = false;
                    ++e.idPresRow;
                }
                base = r;
                got = e.streaming && e.idPresRow == r
                          ? static_cast<long long>(e.reader.readNumberRows(static_cast<std::size_t>(lastRow - r + 1), rows))
                          : 0;
                e.idPresRow += got;
            }
            bool ok = true;
            if (plain && r >= base && r < base + got) {
                const double* line = rows + static_cast<std::size_t>(r - base) * stride;
                for (std::size_t j = 0; j < nNum; ++j) ok = ok && !(line[e.readerSlot[j]] > 1e38);
                if (!ok) continue;
                for (std::size_t j = 0; j < nNum; ++j)
                    zr[static_cast<std::size_t>(e.numericCols[j])] = line[e.readerSlot[j]];
                cr[0] = line[ySlot];
                for (std::size_t i = 1; i <= um; ++i) cr[i] = line[xSlot[i]];
                if (r >= 0 && static_cast<std::size_t>(r) < Mask.size()) Mask[static_cast<std::size_t>(r)] = rpUsed;
                rowBlock[inBlock] = static_cast<int>(r + 1);
                yBlock[inBlock] = cr[0];
                wBlock[inBlock] = wSlot >= 0 ? line[wSlot] : wConstant;
                std::copy_n(cr.data() + 1, um, xBlock.data() + inBlock * um);
                if (++inBlock == kBlock) flush();
                any = true;
                continue;
            }
            if (r >= base && r < base + got) {
                const double* line = rows + static_cast<std::size_t>(r - base) * stride;
                for (std::size_t j = 0; j < nNum && ok; ++j) {
                    const double v = e.readerSlot[j] >= 0 ? line[e.readerSlot[j]] : static_cast<double>(r + 1);
                    ok = !(v > 1e38);
                    vals[j] = v;
                }
            } else {
                ok = fetchRow(r, nullptr, vals);
            }
            if (!ok) continue;
            for (std::size_t j = 0; j < nNum; ++j) zr[static_cast<std::size_t>(e.numericCols[j])] = vals[j];
            for (int j = 1; j <= Vmax; ++j)
                if (isDefVar[static_cast<std::size_t>(j - 1)])
                    zr[static_cast<std::size_t>(Cmax + j)] = directValue(e.vDirect[static_cast<std::size_t>(j - 1)], zr.data(), cr.data());
            cr[0] = directValue(e.yDirect, zr.data(), cr.data());
            for (std::size_t i = 1; i <= um; ++i) cr[i] = directValue(e.xDirect[i], zr.data(), cr.data());
            // Gathered in blocks and appended block by block: a call per row and array would
            // cost as much as the rest of the row.
            if (r >= 0 && static_cast<std::size_t>(r) < Mask.size()) Mask[static_cast<std::size_t>(r)] = rpUsed;
            rowBlock[inBlock] = static_cast<int>(r + 1);
            yBlock[inBlock] = cr[0];
            wBlock[inBlock] = directValue(e.wDirect, zr.data(), cr.data());
            std::copy_n(cr.data() + 1, um, xBlock.data() + inBlock * um);
            if (++inBlock == kBlock) flush();
            any = true;
        }
        flush();
        z = std::move(zr);
        C = std::move(cr);
        if (any) engine_.isError = false;  // as the batch leaves it
        return true;
    }

    // Blocks evaluated by the batch, without the rows' texts.
    const std::size_t W = z.size();
    const std::size_t M = C.size();
    for (long long k = 1; k <= nofdata; k += static_cast<long long>(e.n)) {
        prepareBlock(k, false);
        evaluateBlock();
        for (std::size_t j = 0; j < e.alive.size(); ++j) {
            const long long r = CandidateRow(e.k0 + static_cast<long long>(e.alive[j]));
            deliver(r, e.cw[j * M], e.wt[j], e.cw.data() + j * M + 1);
        }
        if (!e.alive.empty()) {
            const std::size_t last = e.alive.size() - 1;
            std::copy_n(e.zw.data() + last * W, W, z.begin());
            std::copy_n(e.cw.data() + last * M, M, C.begin());
        }
    }
    e.n = 0;  // get prepares its own blocks, with texts
    return true;
}

}  // namespace curvalon
