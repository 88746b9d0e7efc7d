#pragma once
// The settings file (.crft, older .rft): one analysis kept so that it can be taken up again —
// the data file (and sheet or burst), how the table is read, the equation, the fitting
// conditions and initial values, the memo, and the look of the scatter chart's axes, data
// symbols and regression line.
//
// It is an ini-style file written and read key by key through TIniFile: saving into an
// existing file replaces the keys written and keeps every other key; the file on disk is
// replaced in one step, so a failed save leaves the previous file as it was.
//
// The main window owns the state these operations read and write; TSettingsWindow gathers the
// pieces (the analysis, the chart look, the memo) and the window's file dialogs.
#include <optional>
#include <string>
#include <vector>

#include "chartlook/ChartLook.h"

namespace curvalon {

class TAnalysis;
class TIniFile;
class TRecentList;
class Progress;

// The memo of the main window.
struct TSettingsMemo {
    std::string fontName = "Noto Sans CJK JP";
    int fontSize = 10;
    std::vector<std::string> lines;
};

// A request to the data-file open dialog.
struct TDataFileRequest {
    std::string fileName;  // preset name ("" for none)
    std::string folder;    // the folder the dialog starts in
    std::string filter;    // "" for the dialog's own filters with the first one selected
};

// The window's side of reading a settings file: its data-file open dialog, and what it presets
// and enables afterwards. The defaults are those of a program without a window: every dialog
// is cancelled and nothing else happens.
class TSettingsWindowHooks {
public:
    virtual ~TSettingsWindowHooks() = default;
    // The data-file open dialog; nullopt when cancelled.
    virtual std::optional<std::string> OpenDataFileDialog(const TDataFileRequest& request) { return std::nullopt; }
    // The data file has been settled: the data-file open dialog starts there next time.
    virtual void DataFileSettled(const std::string& path) {}
    // A settings file was read or saved: the settings dialogs are preset to it, the overwrite
    // save command enabled and the caption refreshed.
    virtual void SettingsFileTaken(const std::string& path) {}
};

struct TSettingsWindow {
    TAnalysis& a;
    TChartLook& look;
    TSettingsMemo& memo;
    TSettingsWindowHooks* hooks = nullptr;  // nullptr: no window
    TRecentList* paraFiles = nullptr;       // the recent settings-file list, when there is one
    Progress* progress = nullptr;           // for loading the data source
};

// Limits that keep a file's reading and writing bounded in time and memory.
inline constexpr int kMaxMemoLines = 10000;
inline constexpr long long kMaxMaskedIds = 100000;
inline constexpr long long kMaxMaskedIdKeys = kMaxMaskedIds / 10;  // ten IDs to a key

// Writes every key into the file at path and returns true; other keys of an existing file
// stay. False (with a box) when the file cannot be written; the previous file is then
// untouched. At the end the file heads the recent settings-file list.
bool SaveParametersForDataFile(TSettingsWindow& w, const std::string& path);

// Restores the state from the file at path, in the order the window has always applied it,
// loading the data source on the way (masks included). True when the whole file was applied;
// on false, what was applied before the failure stays. The read-settings dialog is not shown:
// the window shows it (or the CLI confirms it) after a true result.
bool ReadParametersForDataFile(TSettingsWindow& w, const std::string& path);

// ---- The new-save command --------------------------------------------------------------------

// Folder and name the save dialog starts with: those of the current settings file, else the
// data file's folder and name; in both cases with the extension ".crft".
struct TSaveDialogPreset {
    std::string folder;
    std::string fileName;
};
TSaveDialogPreset NewSaveDialogPreset(const TAnalysis& a);

// The chosen name with the extension changed to ".crft".
std::string WithSettingsExtension(const std::string& path);

// After the save dialog's OK: the name gets ".crft" and becomes the current settings file; an
// existing file is overwritten only after the question; then the file is saved. False when
// the question was declined or the save failed.
bool SaveSettingsAs(TSettingsWindow& w, const std::string& chosenPath);

// ---- Pieces exposed for tests ------------------------------------------------------------------

// What `Filename` stores for the data file dataPath of a settings file at settingsPath: the
// bare name when both lie in one folder, the path relative to the settings file's folder when
// the data file lies below it, otherwise the full path.
std::string StoredDataPath(const std::string& settingsPath, const std::string& dataPath);

// The masked data-row IDs as `Data ID 1`, `Data ID 2`, ... values: ten per value, one blank
// between two.
std::vector<std::string> MaskedIdGroups(const std::vector<long long>& ids);

}  // namespace curvalon
