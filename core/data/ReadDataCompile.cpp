// Confirming and compiling the settings of a reading: the formulas checked, the names shown.
#include "data/ReadData.h"

#include <algorithm>

#include "data/DataTexts.h"
#include "data/ReadDataExtraction.h"
#include "formula/FormulaEngine.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {

using namespace readdata_detail;

// ---- Confirmation -----------------------------------------------------------------------------

TConfirm TReadData::Confirm(const std::function<bool()>& saveTable) {
    // Vmax is the number of the highest defined variable row, not a count of them: with V1 and V3
    // filled and V2 blank, isDefVar is true at 0 and 2 and Vmax is 3, so z still keeps a slot for
    // V2.
    Vmax = 0;
    for (int i = 1; i <= kMaxVariables; ++i) {
        isDefVar[static_cast<std::size_t>(i - 1)] = !TrimView(Settings.VarDef[static_cast<std::size_t>(i)]).empty();
        if (isDefVar[static_cast<std::size_t>(i - 1)]) Vmax = i;
    }
    // Column 0 is the label column holding row numbers, so Cmax is the last data column.
    Cmax = Table.ColCount() - 1;
    const int mm = m();
    // An explanatory variable without a chosen column rejects here with a box; Vmax, isDefVar and
    // Cmax keep the values just set.
    for (int i = 1; i <= mm; ++i) {
        if (Settings.Xcol[static_cast<std::size_t>(i)] < 0) {
            prompter().message(MsgKind::Error, data_text::kSelectAllX);
            return TConfirm::Rejected;
        }
    }
    Ycol = Settings.Ycol;
    Indxcol = -1;
    IndexFunc.clear();
    // With numerical treatment, an empty index formula rejects. Without it, IndexFunc stays empty,
    // and get copies the text of column Indxcol as the index.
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
        // Decimals are clamped to 0 .. 10, so a setting of 12 formats the index with ten decimals.
        IndexDecimals = std::clamp(Settings.Decimals, 0, 10);
        fmt_Index = IndexFormat(IndexDecimals);
    }
    // Filling Xcol with mm + 1 entries here tells Compile that Confirm has already derived the
    // columns. Each column is clamped to 0 .. 32767 so it fits the 16-bit field.
    Xcol.assign(static_cast<std::size_t>(mm) + 1, 0);
    for (int i = 1; i <= mm; ++i)
        Xcol[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::clamp(Settings.Xcol[static_cast<std::size_t>(i)], 0, 32767));
    SkipRow = Settings.SkipRow;
    // The step's spin control never goes below 1; a lower value from elsewhere reads as 1.
    StepRow = std::max(Settings.StepRow, 1);
    LastRow = Settings.LastRow;
    // On failure Compile has set StatusText, Focus and FocusRow for the dialog to show.
    if (!Compile()) return TConfirm::Rejected;
    // The save question comes only after a successful compilation. Declining switches the source
    // to dsTable, so the run reads the edited grid instead of the file.
    if (isDataModified) {
        if (prompter().question(isOpenFile ? data_text::kSaveModifiedFile : data_text::kSaveNewTable)) {
            if (saveTable) saveTable();
        } else {
            isDataSource = dsTable;
        }
    }
    return TConfirm::Confirmed;
}

// It always returns false, so each failure site can write return CompileFailed(...).
bool TReadData::CompileFailed(const char* message, TFocus focus, int row) {
    StatusText = message;
    Focus = focus;
    FocusRow = row;
    return false;
}

// Variables are replaced from the highest number down, so V12 becomes its X name before V1 could
// match its first two characters.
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

// Compile turns the settings into engine formulas: columns An become Xn, and variables Vi become
// X(Cmax + i). It also sizes z and C and works out the number of candidate rows.
bool TReadData::Compile() {
    const int mm = m();
    Cmax = Table.ColCount() - 1;
    Focus = TFocus::None;
    FocusRow = 0;
    // A size other than mm + 1 means Confirm did not run for the current m, so the variables and
    // columns are derived here.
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
    // z holds columns 0 .. Cmax, then V1 .. VVmax from Cmax + 1. With Cmax 3 and Vmax 2 it has 6
    // slots, and V2 sits at index 5. C holds y at 0 and xi at i.
    isData.assign(static_cast<std::size_t>(Cmax) + 1, 0);
    z.assign(static_cast<std::size_t>(Cmax + 1 + Vmax), 0.0);
    C.assign(static_cast<std::size_t>(mm) + 1, 0.0);
    XFunc.assign(static_cast<std::size_t>(mm) + 1, std::string());
    VFunc.assign(static_cast<std::size_t>(Vmax), std::string());
    // A cleared active flag makes the next get call ReadyReadData again, which rebuilds the direct
    // forms and blocks for the new formulas.
    ex_->active = false;

    // R is the last data row: NumberOfRow for a file, else the label in column 0 of the grid's
    // last row.
    long long R = 0;
    if (isDataSource == dsFile) {
        R = NumberOfRow;
    } else if (Table.RowCount() > 0) {
        R = TDataTable::LabelNumber(Table.Cell(0, Table.RowCount() - 1)).value_or(0);
    }
    const long long step = std::max(StepRow, 1);
    // With R 100, SkipRow 1, StepRow 3 and no LastRow, this gives (100 - 1) / 3 = 33 candidates,
    // the last at row (33 - 1) * 3 + 1 = 97. With LastRow 50 it gives (50 - 1) / 3 = 16.
    nofdata = (LastRow < 1 || R < LastRow) ? (R - SkipRow) / step : (LastRow - SkipRow) / step;
    if (nofdata <= 0) {
        nofdata = 0;
        return CompileFailed(data_text::kNoRows, TFocus::None);
    }

    const int xmax = Cmax + Vmax;
    // A formula counts as bad whether CheckFunc rejects it or throws FormulaError.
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
        // A definition may be wrapped in single quotes, which are dropped.
        std::string t = stripSingleQuotes(std::string(TrimView(Settings.VarDef[static_cast<std::size_t>(j)])));
        t = engine_.ReformFuncCommon(t);
        for (int c = 0; c <= Cmax; ++c)
            t = ReplaceAllNoCase(t, "A" + std::to_string(c), "X" + std::to_string(c));
        // Only earlier variables are translated. If the first V of the text is followed by a
        // digit, the text names a later or undefined variable and fails with focus on row j. For
        // example, V1 defined as V2*2 fails.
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
    // A bare Y takes as its name the cell of column Ycol at row SkipRow, when that row exists and
    // the cell is not empty.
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
    // With item names in row 1, that row overrides the name of a bare Y. For x it does so only
    // when m is 1.
    if (Settings.ItemExist) {
        if (yUpper == "Y") ItemName.y = Table.Cell(Ycol, 1);
        if (mm == 1 && UpperAscii(TrimView(Settings.XFunc[1])) == "X") ItemName.x[1] = Table.Cell(Xcol[1], 1);
    }

    // Objective.
    {
        // Y becomes the objective column: with Ycol 2, log(Y) becomes log(X2) before the shared
        // translation.
        std::string t = ReplaceAllNoCase(Settings.YFunc, "Y", "X" + std::to_string(Ycol));
        t = engine_.ReformFuncCommon(TranslateCommon(t));
        if (!check(t)) return CompileFailed(data_text::kBadObjective, TFocus::Objective);
        YFunc = t;
    }
    // Explanatory variables: a bare X names the variable's column; EXP and MAX keep their X.
    for (int i = 1; i <= mm; ++i) {
        // EXP and MAX contain an X, so they are hidden as EP and MA while a bare X takes the
        // column. With column 4, EXP(X) becomes EP(X), then EP(X4), then EXP(X4).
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
        // The weight reads the transformed values: Y becomes C0 and Xi becomes Ci, so 1/Y becomes
        // 1/C0. This runs before An is turned into Xn, so column references are not taken for xi.
        std::string t = ReplaceOutsideQuotes(UpperAscii(Settings.WtFunc), "Y", "C0");
        for (int i = 1; i <= mm; ++i)
            t = ReplaceOutsideQuotes(t, "X" + std::to_string(i), "C" + std::to_string(i));
        t = engine_.ReformFuncCommon(TranslateCommon(t));
        if (!check(t)) return CompileFailed(data_text::kBadWeight, TFocus::Weight);
        WtFunc = t;
    }
    // Condition (compiled even when it is off; the engine checks it when it runs).
    {
        // The same order holds for the condition: y and the xi first become C names, and only then
        // do columns and variables become X names.
        std::string t = ReplaceOutsideQuotes(Settings.Condition, "Y", "C0");
        for (int i = 1; i <= mm; ++i)
            t = ReplaceOutsideQuotes(t, "X" + std::to_string(i), "C" + std::to_string(i));
        for (int c = 0; c <= Cmax; ++c)
            t = ReplaceOutsideQuotes(t, "A" + std::to_string(c), "X" + std::to_string(c));
        for (int i = Vmax; i >= 1; --i)
            if (isDefVar[static_cast<std::size_t>(i - 1)])
                t = ReplaceAllNoCase(t, "V" + std::to_string(i), "X" + std::to_string(Cmax + i));
        t = engine_.ReformFuncCommon(t);
        // Two-character operators come first, so <= turns into LE instead of LT followed by EQ.
        static constexpr std::pair<const char*, const char*> kOps[] = {
            {"<=", "LE"}, {">=", "GE"}, {"<>", "NE"}, {"<", "LT"}, {">", "GT"}, {"=", "EQ"}};
        for (const auto& [from, to] : kOps) t = ReplaceOutsideQuotes(t, from, to);
        Discriminant = t;
    }
    // Index formula.
    if (!IndexFunc.empty()) {
        // IndexFunc holds the trimmed formula taken by Confirm and is replaced by its compiled
        // text.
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
    // These switches are latched only after a successful compilation, so get follows the last
    // compiled settings rather than later edits.
    condOn_ = Settings.ConditionOn;
    indexShown_ = Settings.IndexShown;
    StatusText.clear();
    return true;
}

// A name of a letter and one to three digits is looked up. An becomes the row-1 cell of column n
// when item names exist. Vn becomes its remark when the remark is not empty. Any other text is
// returned as it is.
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

// The sheet line is added for XLS sources. SDF and TSD sources show their burst, which is also
// taken from SheetName.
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


}  // namespace curvalon
