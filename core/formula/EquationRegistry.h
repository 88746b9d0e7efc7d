#pragma once
// The registry of user equations (Equation.txt) and the part of the equation dialog's state
// that the rest of the program relies on: the formula and name fields, the derivative grid,
// the current registry row, SelectEquationNumber, CheckPDerivAvailable and storing an entry.
// The desktop dialog binds its widgets to TEquationDialogState; nothing here knows a widget.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curvalon {

class FormulaEngine;

// One registered equation: the grid's formula cell ("y = " + formula), its name and its
// derivative formulas dy/dC0, dy/dC1, ... (one per coefficient by CountPrm; empty when not
// given).
struct TEquationEntry {
    std::string formulaCell;
    std::string name;
    std::vector<std::string> dYdC;
    // The file's line this entry was read from (TAB form only): written back unchanged while
    // the entry is unchanged, so fields the reader passed over survive a save.
    std::string sourceLine{};
    // Entries compare by what they hold, not by where they came from.
    bool operator==(const TEquationEntry& o) const {
        return formulaCell == o.formulaCell && name == o.name && dYdC == o.dYdC;
    }
};

enum class TRegistryLoad {
    rlFile,        // read from the file
    rlDefault,     // no file: the default entry
    rlReadFailed,  // the file exists but could not be read: the default entry, the file untouched
};

class EquationRegistry {
public:
    // The tables have room for 1000 entries and 100 derivative formulas per entry. A file with
    // more lines has its excess lines ignored, an entry with more coefficients keeps only its
    // first 100 derivative formulas; Append refuses a 1001st entry. Nothing is ever stored
    // beyond these limits.
    static constexpr std::size_t kMaxEntries = 1000;
    static constexpr std::size_t kMaxDerivs = 100;

    std::vector<TEquationEntry> entries;
    // The lines of the file that were not read as entries (from the first empty entry, or
    // beyond the table's room, to the end), as they stood (the commas of a file in the comma
    // form turned into TABs, as the whole file is): a save writes them back after the entries,
    // so a registry is never shortened by rewriting it.
    std::string unreadTail;

    // The single entry used when there is no Equation.txt.
    void SetDefault();
    // Entries from the decoded lines of Equation.txt: TAB-separated after the header line, or
    // comma-separated from the first line when there is no header. Reading ends at the first
    // line whose first field is empty (after trimming); that line and the rest are kept in
    // unreadTail.
    void ParseLines(const std::vector<std::string>& lines);
    void ParseText(std::string_view text);
    // Reads the file (UTF-8 with or without a byte-order mark, or Shift_JIS).
    TRegistryLoad Load(const std::string& path, std::string* error = nullptr);
    // The file's text: the header, then one TAB-separated line per entry (an entry unchanged
    // since it was read from a TAB line is that line), then unreadTail.
    std::string FormatText() const;
    // Rewrites the file completely through a temporary file and a rename, so that a failed
    // write leaves the previous file as it was.
    bool Save(const std::string& path, std::string* error = nullptr);
    // Appends an entry (derivative list cut to kMaxDerivs); false when the table is full.
    bool Append(TEquationEntry e);
    // True when a save would write something other than the file as it was last loaded or
    // saved (always true when there was no file).
    bool Modified() const { return !onDisk_ || FormatText() != *onDisk_; }

private:
    // FormatText() of the file as last loaded or saved; nullopt when there is none.
    std::optional<std::string> onDisk_;
};

// Label of derivative-grid row k: "∂y/∂C" + k + " =        ".
std::string DerivRowLabel(int k);

// State of the equation dialog as far as the program depends on it. Grid rows are numbered
// as the dialog shows them: row 0 is the header, rows 1..N the entries, row N+1 the trailing
// blank row ("新規").
class TEquationDialogState {
public:
    explicit TEquationDialogState(FormulaEngine& engine);

    FormulaEngine& engine;
    EquationRegistry registry;
    std::string Dr;                 // folder of Equation.txt

    std::string EditEqu;            // formula field (right-hand side)
    std::string EditEqName;         // name field
    std::vector<std::string> derivGrid;  // formula rows of the derivative grid (at most 100)
    bool derivGridVisible = false;
    int derivCurrentRow = 0;        // row (from 0) of the derivative grid made current
    bool okEnabled = false;
    int currentRow = 1;             // current registry grid row
    std::int16_t iEq = 0;           // current entry, from 0
    bool isChanged = false;

    std::string RegistryPath() const;
    int GridRowCount() const { return static_cast<int>(registry.entries.size()) + 2; }
    int TrailingRow() const { return GridRowCount() - 1; }

    // Creation: Dr = folder, the registry read from its Equation.txt, isChanged cleared.
    TRegistryLoad Create(const std::string& folder);
    // Showing: iEq kept within the entries and its row made current and shown.
    void Show();

    // Makes registry row id (from 1) current and shows it; false for row 0, the trailing blank
    // row (which is shown as the empty input) and rows beyond.
    bool SelectEquationNumber(int id);
    // True when analytic derivatives can be used for the formula in EditEqu: the derivative
    // grid has one row per coefficient and every row is a non-empty formula that normalises.
    bool CheckPDerivAvailable();
    // Stores the fields and the derivative grid into the current entry and writes the
    // registry when anything changed (nothing is written when the entry stays as it was and
    // nothing else was edited). False (nothing written) when a derivative row fails to
    // normalise (that row is made current) or the current row is no entry; a failed write is
    // reported and leaves isChanged set.
    bool StoreCurrentEntry();
    // Writes Equation.txt and clears isChanged; false (with the error box) when it fails.
    bool SaveRegistry();
    // "偏導関数の自動生成": the derivative grid gets the generated formulas of the formula in
    // EditEqu (normalised by ReformFunc, whose messages are shown), one row per coefficient;
    // rows that cannot be generated keep their text. Nothing is stored: the formulas can be
    // edited before the entry is confirmed. False when the formula was rejected or a formula
    // could not be generated; `failures` is then the text of the error box that names each
    // coefficient left out (empty when the formula was rejected), to be shown once the grid
    // shows the new rows.
    bool GeneratePDerivs(std::string& failures);
    // The OK action: EditEqu normalised by ReformFunc (which sets the engine's NP and ni) and
    // the entry stored. False leaves the dialog open.
    bool AcceptOK();
    // The current entry, or nullptr when the current row is not an entry.
    const TEquationEntry* CurrentEntry() const;
};

}  // namespace curvalon
