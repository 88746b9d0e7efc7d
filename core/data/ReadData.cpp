// Reading observations: the settings, the source table, its backup.
#include "data/ReadData.h"

#include <algorithm>

#include "data/CsvFile.h"
#include "data/DataTexts.h"
#include "data/ReadDataExtraction.h"
#include "formula/FormulaEngine.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"
#include "support/TextFile.h"

namespace curvalon {

using namespace readdata_detail;

// Only the CSV loader is installed here; the other kinds need a loader added later, as
// InstallExcelLoader does for fkXLS. engine_ is held by reference.
TReadData::TReadData(FormulaEngine& engine) : engine_(engine), ex_(std::make_unique<Extraction>()) {
    Loaders[fkCSV] = [](TReadData& rd, Progress* p) { return LoadCsvTable(rd, p); };
    InitializeSettings(1);
}

TReadData::~TReadData() = default;

// ---- Settings ---------------------------------------------------------------------------------

void TReadData::InitializeSettings(int m) {
    // Series files default to 3 fixed rows. Xcol and XFunc are cut to the unused slot 0, so SetNx
    // fills slots 1..m with defaults.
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
    // Slots are 1-based. Only newly added slots get column i+1 and formula "x"; existing slots
    // keep theirs. Example: with old size 3 and m = 4, slots 3 and 4 get columns 4 and 5.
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
    // decimals is clamped to 0..10; for example 3 gives "0.000".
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
    // The reset table has Ninit+1 rows and 3 columns. The "Item"/"Unit" labels appear only when
    // Ninit is 3; that row-3 case then gets label 1.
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
    // The backup is taken before InputFile or Table change, so Cancel can restore them.
    isOpenFile = false;
    ReservedTable();
    const TSplitName name = SplitCombinedFileName(combinedFileName);
    InputFile = name.file;
    // An unrecognised extension keeps the previous FLkind.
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
        // BurstID takes the part only when it is a plain integer 0..65535 with no "#". Examples:
        // "7" gives 7, while "7#x" and "70000" both give 0.
        BurstID = v && *v >= 0 && *v <= 65535 && name.part.find('#') == std::string::npos
                      ? static_cast<std::uint16_t>(*v)
                      : 0;
        break;
    }
    }
    // The table is reset before the loader runs, so a failed load leaves this reset table; the old
    // one survives only in TempTable.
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
    // Example: part "2" with a loader that settled on BurstID 1 sets PartSubstituted.
    if (!name.part.empty()) {
        if (FLkind == fkXLS) {
            PartSubstituted = SheetName != name.part;
        } else if (FLkind == fkSDF || FLkind == fkTSD) {
            const auto v = TDataTable::LabelNumber(name.part);
            PartSubstituted = !v || name.part.find('#') != std::string::npos || *v != BurstID;
        }
    }
    // Masks are applied and isOpenFile is set even when the load failed; ok is returned only to
    // the caller.
    ApplyMasks(maskedIds);
    isOpenFile = true;
    return ok;
}

std::string TReadData::ConfirmedFileName() {
    // For series files the part is rebuilt from BurstID before joining.
    if (FLkind == fkSDF || FLkind == fkTSD) SheetName = std::to_string(BurstID);
    return JoinCombinedFileName(InputFile, SheetName);
}

void TReadData::ApplyMasks(std::vector<long long>& maskedIds) {
    for (long long p : maskedIds) {
        // Id p means grid row p+Ninit. The first out-of-range id warns once and stops the loop,
        // ids beyond Mask are skipped, and the list is always emptied.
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
    // The copy stays until ReleaseBackup, and Cancel restores only InputFile and Table from it.
    TempInputFile = InputFile;
    TempTable = Table;
    RowCount_TempTable = Table.RowCount();
    ColCount_TempTable = Table.ColCount();
}

void TReadData::Cancel() {
    // Without a backup, Cancel does nothing.
    if (!TempTable) return;
    InputFile = TempInputFile;
    Table = *TempTable;
}

void TReadData::ReleaseBackup() {
    TempTable.reset();
    RowCount_TempTable = ColCount_TempTable = 0;
}

}  // namespace curvalon
