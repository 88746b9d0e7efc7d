/*
 * Reads, edits and writes the registry of user equations and holds the equation dialog's state
 * that the program relies on. ParseText turns the file text into entries (TAB form after the
 * header, comma form otherwise), stops at the first empty formula cell and keeps the rest in
 * unreadTail. FormatText rebuilds the text, reusing each unchanged source line. Load and Save
 * record that text in onDisk_, so that Modified can tell whether a write is needed. In the dialog,
 * AcceptOK leads to StoreCurrentEntry and then SaveRegistry, normalising the formula and its
 * derivatives through the shared FormulaEngine before anything is written.
 */
#include "formula/EquationRegistry.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "support/CsvText.h"
#include "formula/Derivative.h"
#include "formula/EquTexts.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"
#include "support/TextFile.h"

namespace curvalon {

namespace {

// Removes spaces and control characters at both ends; bytes of 0x80 and above are compared
// unsigned and kept.
std::string trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

// Derivative formulas an entry can hold for a formula: one per coefficient, within the table.
std::size_t derivCount(std::string_view formula) {
    // Example: a negative count gives 0, and 150 coefficients give 100.
    const int n = FormulaEngine::CountPrm(formula);
    return static_cast<std::size_t>(std::clamp<int>(n, 0, EquationRegistry::kMaxDerivs));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// EquationRegistry

void EquationRegistry::SetDefault() {
    entries.clear();
    TEquationEntry e;
    e.formulaCell = equ_text::kDefaultFormulaCell;
    e.name = equ_text::kDefaultName;
    // The default cubic has four coefficients, C0..C3, and so one derivative formula for each.
    for (const char* d : equ_text::kDefaultDerivs) e.dYdC.emplace_back(d);
    entries.push_back(std::move(e));
}

void EquationRegistry::ParseLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) {
        // Joining the lines with '\n' gives ParseText the same text it would get from the whole
        // file.
        text += l;
        text += '\n';
    }
    ParseText(text);
}

void EquationRegistry::ParseText(std::string_view text) {
    entries.clear();
    unreadTail.clear();
    std::size_t pos = 0;
    std::string_view line;
    // The field reader is chosen once for the whole file: the comma form unless the header is
    // found.
    auto field = &GetCSVStr;
    bool tabForm = false;
    std::size_t afterFirst = 0;
    // The header is recognised only as the exact first line; otherwise that line is read as an
    // entry and pos stays at 0.
    if (NextLine(text, afterFirst, line) && line == equ_text::kRegistryHeader) {
        pos = afterFirst;
        field = &GetTabStr;
        tabForm = true;
    }
    // Line by line: the entries end at the first empty entry. Lines beyond the table's room
    // are not read either, as if the file ended there; both are kept as they stand.
    for (std::size_t lineStart = pos; NextLine(text, pos, line); lineStart = pos) {
        // Field 1 is the formula cell; because it is trimmed, a line holding only spaces also ends
        // the reading.
        std::string cell = trimmed(field(line, 1));
        // Example: when the 1001st entry line is reached, entries already holds 1000, so reading
        // stops there.
        if (cell.empty() || entries.size() >= kMaxEntries) {
            // The tail runs from the start of this line to the end of the text, line breaks
            // included.
            unreadTail.assign(text.substr(lineStart));
            // The file is written back in the TAB form: so are these lines, which then still
            // end the reading where they did.
            if (!tabForm) std::replace(unreadTail.begin(), unreadTail.end(), ',', '\t');
            break;
        }
        TEquationEntry e;
        // Comma-form lines keep no source line, so they are always written out again from their
        // fields in TAB form.
        if (tabForm) e.sourceLine.assign(line);
        e.name = field(line, 2);
        // The number of derivative fields read follows the formula's coefficient count; for
        // example, a cell with C0..C3 reads fields 3 to 6.
        const std::size_t n = derivCount(cell);
        e.dYdC.assign(n, std::string());
        for (std::size_t k = 0; k < n; ++k) {
            std::string d = field(line, static_cast<int>(k) + 3);
            // The first empty field ends the derivatives; the later slots stay empty, so dYdC
            // still has n elements.
            if (d.empty()) break;
            e.dYdC[k] = std::move(d);
        }
        e.formulaCell = std::move(cell);
        entries.push_back(std::move(e));
    }
}

TRegistryLoad EquationRegistry::Load(const std::string& path, std::string* error) {
    std::error_code ec;
    // onDisk_ is cleared first, so that after a default or failed load Modified reports true.
    onDisk_.reset();
    if (!std::filesystem::exists(path, ec)) {
        SetDefault();
        return TRegistryLoad::rlDefault;
    }
    std::optional<std::string> text = ReadTextFile(path, error);
    if (!text) {
        SetDefault();
        return TRegistryLoad::rlReadFailed;
    }
    ParseText(*text);
    // onDisk_ holds the formatted text rather than the raw file, so a file in comma form or with a
    // byte-order mark counts as unmodified until an entry actually changes.
    onDisk_ = FormatText();
    return TRegistryLoad::rlFile;
}

std::string EquationRegistry::FormatText() const {
    std::string out = equ_text::kRegistryHeader;
    out += '\n';
    for (const TEquationEntry& e : entries) {
        if (!e.sourceLine.empty()) {
            // Unchanged since it was read: the line as it stood, fields not read included.
            EquationRegistry one;
            // The source line is parsed again on its own to check that it still yields exactly
            // this entry; after a name edit, for example, the check fails and the line is rebuilt
            // from the fields.
            one.ParseText(std::string(equ_text::kRegistryHeader) + '\n' + e.sourceLine + '\n');
            // operator== ignores sourceLine, so only the contents are compared.
            if (one.entries.size() == 1 && one.entries.front() == e) {
                out += e.sourceLine;
                out += '\n';
                continue;
            }
        }
        // formulaCell already carries the "y = " prefix and is written as it is.
        out += e.formulaCell;
        out += '\t';
        out += e.name;
        for (const std::string& d : e.dYdC) {
            out += '\t';
            out += d;
        }
        out += '\n';
    }
    // Lines after the first empty entry, or beyond the table's room, are written back after the
    // entries.
    out += unreadTail;
    return out;
}

bool EquationRegistry::Save(const std::string& path, std::string* error) {
    std::string text = FormatText();
    // onDisk_ changes only after a successful write, so a failed save leaves Modified true.
    if (!WriteTextFileAtomic(path, text, error)) return false;
    onDisk_ = std::move(text);
    return true;
}

bool EquationRegistry::Append(TEquationEntry e) {
    if (entries.size() >= kMaxEntries) return false;
    // Derivative formulas beyond kMaxDerivs are dropped.
    if (e.dYdC.size() > kMaxDerivs) e.dYdC.resize(kMaxDerivs);
    entries.push_back(std::move(e));
    return true;
}

std::string DerivRowLabel(int k) {
    return std::string(equ_text::kDerivRowLabelHead) + std::to_string(k) + equ_text::kDerivRowLabelTail;
}

// ---------------------------------------------------------------------------------------------
// TEquationDialogState

TEquationDialogState::TEquationDialogState(FormulaEngine& e) : engine(e) {}

std::string TEquationDialogState::RegistryPath() const {
    return (std::filesystem::path(Dr) / equ_text::kRegistryFileName).string();
}

TRegistryLoad TEquationDialogState::Create(const std::string& folder) {
    Dr = folder;
    const TRegistryLoad r = registry.Load(RegistryPath());
    // isChanged is cleared whatever the outcome of the load.
    isChanged = false;
    return r;
}

void TEquationDialogState::Show() {
    // With no entries, last is 0, and iEq ends up as 0.
    const int last = std::max(0, static_cast<int>(registry.entries.size()) - 1);
    if (iEq > last) iEq = static_cast<std::int16_t>(last);
    if (iEq < 0) iEq = 0;
    // Grid rows count from 1 because row 0 is the header.
    currentRow = iEq + 1;
    SelectEquationNumber(currentRow);
}

bool TEquationDialogState::SelectEquationNumber(int id) {
    const int rows = GridRowCount();
    // rows is the entry count plus 2. Example: with 3 entries, rows is 5, the entries are rows
    // 1..3 and the trailing row is 4.
    if (id > 0 && id < rows - 1) {
        const TEquationEntry& e = registry.entries[static_cast<std::size_t>(id - 1)];
        // The four-character prefix is dropped without being checked.
        EditEqu = e.formulaCell.size() > 4 ? e.formulaCell.substr(4) : std::string();
        EditEqName = e.name;
        // The row count follows the formula, not the stored dYdC: extra stored formulas are
        // dropped and missing ones are left empty.
        const std::size_t n = derivCount(EditEqu);
        derivGrid.assign(n, std::string());
        std::copy_n(e.dYdC.begin(), std::min(n, e.dYdC.size()), derivGrid.begin());
        derivGridVisible = n > 0;
        derivCurrentRow = 0;
        // iEq counts from 0, currentRow from 1.
        iEq = static_cast<std::int16_t>(id - 1);
        currentRow = id;
        okEnabled = true;
        return true;
    }
    if (id == rows - 1) {
        // The trailing blank row invites a new formula; there is nothing to accept yet.
        currentRow = id;
        EditEqu = equ_text::kEnterFormulaHere;
        EditEqName.clear();
        okEnabled = false;
        derivGridVisible = false;
        derivGrid.clear();
    }
    // Row 0 and rows beyond the grid change nothing.
    return false;
}

bool TEquationDialogState::CheckPDerivAvailable() {
    const int n = FormulaEngine::CountPrm(EditEqu);
    // A formula with three coefficients needs exactly three grid rows.
    if (static_cast<int>(derivGrid.size()) != n) return false;
    for (const std::string& row : derivGrid) {
        if (row.empty()) return false;
        // Every row must also normalise; an empty result from ReformFuncCommon rejects the formula
        // set.
        if (engine.ReformFuncCommon(row).empty()) return false;
    }
    return true;
}

const TEquationEntry* TEquationDialogState::CurrentEntry() const {
    // The header row and the trailing blank row give nullptr.
    if (currentRow < 1 || currentRow > static_cast<int>(registry.entries.size())) return nullptr;
    return &registry.entries[static_cast<std::size_t>(currentRow - 1)];
}

bool TEquationDialogState::StoreCurrentEntry() {
    if (!CurrentEntry()) return false;
    TEquationEntry& e = registry.entries[static_cast<std::size_t>(currentRow - 1)];
    // The prefix is put back in front of the field, the reverse of SelectEquationNumber.
    e.formulaCell = std::string(equ_text::kEntryPrefix) + EditEqu;
    e.name = EditEqName;
    if (derivGridVisible) {
        std::vector<std::string> normalised;
        normalised.reserve(derivGrid.size());
        for (std::size_t k = 0; k < derivGrid.size(); ++k) {
            // A blank row is stored as an empty formula rather than rejected.
            if (trimmed(derivGrid[k]).empty()) {
                normalised.emplace_back();
                continue;
            }
            std::string t = engine.ReformFuncCommon(derivGrid[k]);
            if (t.empty()) {
                // The formula and the name are already in the entry at this point; the derivatives
                // stay as they were and nothing is written.
                derivCurrentRow = static_cast<int>(k);
                return false;
            }
            normalised.push_back(std::move(t));
        }
        // The grid is cut to the table's room for derivative formulas.
        if (normalised.size() > EquationRegistry::kMaxDerivs) normalised.resize(EquationRegistry::kMaxDerivs);
        e.dYdC = std::move(normalised);
    }
    // Nothing changed, nothing written.
    if (!registry.Modified()) {
        isChanged = false;
        return true;
    }
    // The entry is stored even when the file cannot be written; the user has been told.
    SaveRegistry();
    return true;
}

bool TEquationDialogState::SaveRegistry() {
    std::string error;
    if (!registry.Save(RegistryPath(), &error)) {
        // The fixed message is shown; the error text from Save is not.
        prompter().message(MsgKind::Error, equ_text::kRegistryWriteFailed);
        return false;
    }
    isChanged = false;
    return true;
}

bool TEquationDialogState::GeneratePDerivs(std::string& failures) {
    failures.clear();
    // ReformFunc also sets the engine's NP and ni, which are used below.
    const std::string t = engine.ReformFunc(EditEqu);
    if (t.empty()) return false;
    const int n = std::min<int>(engine.NP, static_cast<int>(EquationRegistry::kMaxDerivs));
    // NP - 1 is the highest coefficient index; for example, NP 4 asks for C0..C3.
    const TPDerivFormulas d = MakePDerivFormulas(engine, t, engine.NP - 1, engine.ni);
    // resize keeps the existing rows, so a row whose formula cannot be generated keeps its old
    // text.
    derivGrid.resize(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < derivGrid.size(); ++k)
        if (!d.formulas[k].empty()) derivGrid[k] = d.formulas[k];
    derivGridVisible = true;
    isChanged = true;
    if (d.ok()) return true;
    // The messages are joined one per line for a single error box.
    for (const std::string& m : d.failures) failures += (failures.empty() ? "" : "\n") + m;
    return false;
}

bool TEquationDialogState::AcceptOK() {
    // A rejected formula leaves EditEqu as it was and stores nothing.
    std::string t = engine.ReformFunc(EditEqu);
    if (t.empty()) return false;
    EditEqu = std::move(t);
    return StoreCurrentEntry();
}

}  // namespace curvalon
