#pragma once
// The read settings and the data table: what the read-settings dialog binds to, and what the
// analysis run asks for observations.
//
// TReadData owns the one data table of the program, the observation mask, the read settings,
// the change flags and the backup used by Cancel. Confirm() validates and compiles the
// settings; ReadyReadData / get / EndReadData deliver the observations of a run.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/CellText.h"
#include "data/CsvRowReader.h"
#include "data/DataTable.h"

namespace curvalon {

class FormulaEngine;
class Progress;

enum TRowProperty : std::uint8_t { rpUnset = 0, rpSkip = 1, rpMasked = 2, rpUsed = 3 };

inline constexpr int kMaxVariables = 20;     // V1 .. V20
inline constexpr int kMaxExplanatory = 99;   // m
inline constexpr int kNumXNames = 100;       // ItemName.x[0 .. 99]

// What the dialog's controls hold. Integers are the values last taken from their edits.
struct TReadSettings {
    int FixedCols = 1;
    int FixedRows = 1;
    // Index 0 is unused; rows 1 .. 20 of the variable-definition table.
    std::array<std::string, kMaxVariables + 1> VarDef{};
    std::array<std::string, kMaxVariables + 1> VarRemark{};
    int Ycol = 1;
    std::string YFunc = "Y";
    std::string WtFunc = "1";
    int SkipRow = 1;
    int StepRow = 1;
    int LastRow = -1;
    bool ConditionOn = false;
    std::string Condition;
    bool IndexShown = false;
    int IndexCol = -1;
    bool NumericalTreatment = false;
    std::string IndexFormula;
    int Decimals = 0;
    // m and, at 1 .. m, the column and formula of each explanatory variable (index 0 unused).
    int Nx = 1;
    std::vector<int> Xcol{0, 2};
    std::vector<std::string> XFunc{"", "x"};
    bool ItemExist = true;  // grid row 1 holds the item names
};

// Display names of y and x1 .. xm.
struct TItem {
    std::string y;
    std::array<std::string, kNumXNames> x{};
};

// Where the dialog puts the focus after a failed confirmation.
enum class TFocus { None, VarDef, Objective, Explanatory, Weight, IndexTab };

// The observations of a whole run, one after the other.
struct TObservationArrays {
    std::vector<double> y, w;       // y and the weight before normalisation
    std::vector<double> x;          // x1 .. xm of each observation
    std::vector<int> rowNo;         // the 1-based row number
    std::vector<std::string> indx;  // index texts, when asked for
};

// The outcome of Confirm.
enum class TConfirm {
    Rejected,   // stays in the dialog; a box was shown or StatusText says why
    Confirmed,  // the dialog closes; the caller runs the analysis
};

class TReadData {
public:
    explicit TReadData(FormulaEngine& engine);
    ~TReadData();
    TReadData(const TReadData&) = delete;
    TReadData& operator=(const TReadData&) = delete;

    // ---- Source ---------------------------------------------------------------------------
    std::string InputFile;
    std::string SheetName;
    TFileKind FLkind = fkCSV;
    std::uint16_t BurstID = 0;
    // After OpenSource: the combined name asked for a sheet or burst that was not the one
    // loaded (the window shows the first sheet or burst instead; the command line refuses).
    bool PartSubstituted = false;
    int Ninit = 1;
    TDataSource isDataSource = dsTable;
    long long NumberOfRow = 0;
    bool isOpenFile = false;

    TDataTable Table;
    std::vector<TRowProperty> Mask;  // one entry per data row

    // A loader fills the table for one kind of source (the comma-separated one is built in).
    // It may switch isDataSource to dsFile; false when the load failed (it told the user).
    using Loader = std::function<bool(TReadData&, Progress*)>;
    std::array<Loader, 4> Loaders;
    // With dsFile and a source other than a comma-separated file: the texts of data columns
    // 1 .. Cmax of data row r (Str[0] is set already).
    std::function<void(long long r, std::vector<std::string>& Str)> SeriesRowTexts;

    // Steps of opening a source up to showing the dialog: backup, split the name, kind,
    // reset, load, masks (maskedIds is emptied). False when the load failed.
    bool OpenSource(const std::string& combinedFileName, std::vector<long long>& maskedIds,
                    Progress* progress = nullptr);
    // The combined name of what was read, once the dialog is confirmed (burst for SDF/TSD).
    std::string ConfirmedFileName();

    // The table for a new source: row count Ninit + 1, three columns, headers and labels.
    void ResetTable();
    // Marks the listed data rows masked; a row beyond the table stops with a warning.
    void ApplyMasks(std::vector<long long>& maskedIds);
    // Whether the grid may be edited.
    bool isEditable() const { return isDataSource == dsTable; }

    // ---- Settings -------------------------------------------------------------------------
    TReadSettings Settings;
    // Every setting to its default; m explanatory variables.
    void InitializeSettings(int m);
    // "設定の初期化": asks first; true when the settings were reset.
    bool ResetSettingsAsked(int m);
    // Changes m: the explanatory table gets m rows, new rows their defaults.
    void SetNx(int m);
    // Index format: "0" or "0." and one "0" per decimal.
    static std::string IndexFormat(int decimals);

    // ---- Change flags and status texts ------------------------------------------------------
    bool isDataModified = false;
    bool isMaskModified = false;
    bool isSettingChanged = false;
    // Called when the dialog is shown: clears the flags.
    void BeginShow();
    // Called for every edit of a setting.
    void SettingEdited() { isSettingChanged = true; }
    // First status panel: "変更なし" / "変更あり".
    const char* ChangeText() const;
    // "データの読み込み設定 - " and the file name without its folder.
    std::string Caption() const;
    // Settings-pane status text (compilation messages) and the control to focus.
    std::string StatusText;
    TFocus Focus = TFocus::None;
    int FocusRow = 0;

    // ---- Backup and Cancel ----------------------------------------------------------------
    std::string TempInputFile;
    std::optional<TDataTable> TempTable;
    int RowCount_TempTable = 0;
    int ColCount_TempTable = 0;
    void ReservedTable();
    // Restores the file name and the table from the backup (settings keep their edits).
    void Cancel();
    // The dialog closed: the backup is released.
    void ReleaseBackup();

    // ---- Confirmation and compilation -----------------------------------------------------
    // "読み込む". saveTable is the "データの保存" command (it asks for a name and writes the
    // table), called when the user wants a modified table saved.
    TConfirm Confirm(const std::function<bool()>& saveTable = {});
    // Compiles the read settings (run by Confirm). False with StatusText set.
    bool Compile();

    // Compiled fields.
    int Cmax = 0;
    int Vmax = 0;
    std::array<bool, kMaxVariables> isDefVar{};
    int Ycol = 1;
    int Indxcol = -1;
    int SkipRow = 1;
    int StepRow = 1;
    int LastRow = -1;
    std::vector<std::int16_t> Xcol;      // 1 .. m
    std::vector<std::string> VFunc;      // 0 .. Vmax-1 for V1 .. VVmax
    std::string YFunc;
    std::vector<std::string> XFunc;      // 1 .. m
    std::string WtFunc;
    std::string Discriminant;
    std::string IndexFunc;
    std::string fmt_Index = "0";
    int IndexDecimals = 0;
    std::vector<char> isData;            // 0 .. Cmax
    std::vector<double> z;               // Cmax + 1 + Vmax
    std::vector<double> C;               // m + 1
    long long nofdata = 0;
    TItem ItemName;
    int m() const { return Settings.Nx; }

    // The display name of a formula text (a column's item name, a variable's remark, or the
    // text itself).
    std::string DisplayName(const std::string& t) const;

    // Summary of the source and the variables (tab between label and value, CR LF between
    // lines).
    std::string CopySettings() const;

    // ---- Extraction -----------------------------------------------------------------------
    // Prepares a run (opens a streamed comma-separated source).
    void ReadyReadData();
    // Candidate observation k (1-based). True: y, Wt, x[1..m], Str[0..Cmax] and indx hold an
    // observation. False with isErr false: no observation from this row. False with isErr
    // true: the run must stop. Failures of the condition or index formula propagate.
    bool get(long long k, double& y, double& Wt, std::vector<double>& x,
             std::vector<std::string>& Str, std::string& indx, bool& isErr);
    void EndReadData();
    // Every candidate of a run in order, between ReadyReadData and EndReadData: each
    // observation get would give is appended to out (the index texts when withIndex) and its
    // row marked rpUsed in the mask. Only what get needs for a row is done: no texts where no
    // condition or index reads them, and a formula that is one column or one number is copied
    // instead of evaluated. False when the run was stopped (isErr of get); a failing condition
    // or index formula propagates, with the observations before it appended.
    bool ExtractObservations(TObservationArrays& out, bool withIndex);
    // The data row index of candidate k.
    long long CandidateRow(long long k) const { return (k - 1) * StepRow + SkipRow; }

    // How a streamed comma-separated file is read (threads, slab size, the size from which a
    // slab is parsed on several threads); the fields and columns are set by ReadyReadData.
    TCsvRowReader::Options StreamOptions;

    // Evaluates row by row instead of in blocks (the two give the same observations; tests
    // compare them).
    bool forceRowByRow = false;

    // Rows of the last run left out because a needed cell held a number above 1e38, which the
    // extraction cannot tell from a cell without a number: how many, and the first of them (its
    // table row, 1-based with the header as row 1, its column and the number).
    struct TOverRange {
        long long rows = 0;
        long long row = 0;
        int column = 0;
        double value = 0;
    };
    const TOverRange& OverRange() const { return overRange_; }

    FormulaEngine& engine() { return engine_; }

    struct Extraction;

private:
    bool CompileFailed(const char* message, TFocus focus, int row = 0);
    // The numbers of the numeric columns of data row r into vals (the texts into S when given);
    // false when a needed cell holds no number.
    bool fetchRow(long long r, std::vector<std::string>* S, double* vals);
    // Reads the block of candidates from k (with their texts or without) and, for the batch,
    // evaluates the formulas of its rows.
    void prepareBlock(long long k, bool texts);
    void evaluateBlock();
    std::string TranslateCommon(std::string t) const;

    // Whether v, the number of column c of data row r, stands for a number (false above
    // 1e38; a number there, unlike a cell without one, is counted in overRange_).
    bool usable(double v, long long r, int c) {
        if (!(v > 1e38)) return true;
        if (v != kNotANumberCell) noteOverRange(v, r, c);
        return false;
    }
    void noteOverRange(double v, long long r, int c);

    FormulaEngine& engine_;
    std::unique_ptr<Extraction> ex_;
    TOverRange overRange_;
    bool condOn_ = false;      // the condition and index switches as confirmed
    bool indexShown_ = false;
};

// Formula text helpers used by the compilation (exposed for tests).
namespace readdata_detail {
// Every occurrence of what, without regard to case, replaced by by.
std::string ReplaceAllNoCase(std::string_view text, std::string_view what, std::string_view by);
// The same outside double-quoted strings; unchanged when what or by holds a quote or the
// text is empty.
std::string ReplaceOutsideQuotes(std::string_view text, std::string_view what, std::string_view by);
// Whether "X" + c occurs not followed directly by a digit.
bool UsesColumn(std::string_view formula, int c);
// The same for a condition, where a text comparison with a quoted string does not count.
bool ConditionUsesColumn(std::string_view condition, int c);
// Whether a compiled formula names a coefficient Ck with k >= from.
bool NamesCoefficientFrom(std::string_view formula, int from);
}  // namespace readdata_detail

}  // namespace curvalon
