/*
 * Maps the program ini file onto a TProgramIni record through one key table. ReadProgramIni and
 * WriteProgramIni both walk kKeys in order, switch on each row's form and reach the record field
 * through that row's member pointer. Reading relies on the table order, because the two column
 * rows size themselves from NC, which an earlier row has just read. After the table it puts the
 * fallback into a blank iteration limit and replaces an impossible confidence level, with a
 * warning. LoadProgramIniFile and SaveProgramIniFile wrap the two walks in a TIniFile load, and a
 * save writes the whole file back at once.
 */
#include "files/ProgramIni.h"

#include <algorithm>
#include <limits>

#include "app/AppTexts.h"
#include "data/CellText.h"
#include "files/IniFile.h"
#include "support/ProgramFolder.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

using P = TProgramIni;

// Keys spelt as the files of earlier versions have them ("Calcuating" included).
constexpr TProgramIniKey kKeys[] = {
    {.section = "Main Form", .key = "Width", .form = pfInteger, .fixedDefault = true,
     .intDefault = 1000, .intField = &P::mainWidth},
    {.section = "Main Form", .key = "Height", .form = pfInteger, .fixedDefault = true,
     .intDefault = 700, .intField = &P::mainHeight},
    {.section = "Main Form", .key = "Panel width", .form = pfInteger, .fixedDefault = true,
     .intDefault = 400, .intField = &P::panelWidth},
    {.section = "Input Form", .key = "Width", .form = pfInteger, .intField = &P::inputWidth},
    {.section = "Input Form", .key = "Height", .form = pfInteger, .intField = &P::inputHeight},
    {.section = "Input Form", .key = "Width of Panel 1", .form = pfInteger,
     .intField = &P::inputPanel1Width},
    {.section = "File", .key = "Source File", .form = pfText, .fixedDefault = true,
     .textField = &P::sourceFile},
    {.section = "File", .key = "Reading File Template", .form = pfText, .textField = &P::rftFL},
    {.section = "File", .key = "Number of Listed Files", .form = pfList,
     .listField = &P::dataFiles, .entryPrefix = "File "},
    {.section = "File", .key = "Number of Listed Parameter Files", .form = pfList,
     .listField = &P::paraFiles, .entryPrefix = "Parameter File "},
    {.section = "Model", .key = "Model No.", .form = pfInteger, .fixedDefault = true,
     .intDefault = 0, .intField = &P::idEq},
    {.section = "Model", .key = "Number of Parameters", .form = pfCount, .intField = &P::NC},
    {.section = "Model", .key = "General Model No", .form = pfShort, .fixedDefault = true,
     .intDefault = 0, .shortField = &P::generalModelNo},
    {.section = "Conditions", .key = "Initial Values of C", .form = pfColumn,
     .columnField = &P::initialValues},
    {.section = "Conditions", .key = "Increment for C", .form = pfColumn,
     .columnField = &P::increments},
    {.section = "Conditions", .key = "Alarm Max", .form = pfText, .textField = &P::alarmMax},
    {.section = "Conditions", .key = "Max Iteration", .form = pfText,
     .textField = &P::maxIteration},
    {.section = "Conditions", .key = "Pmin", .form = pfText, .textField = &P::pmin},
    {.section = "Conditions", .key = "Initial Increment", .form = pfText,
     .textField = &P::initialIncrement},
    {.section = "Conditions", .key = "Confidence Limit", .form = pfText,
     .textField = &P::confidenceLimit},
    {.section = "Conditions", .key = "Method Number for Calcuating Differential",
     .form = pfInteger, .intField = &P::derivMethod},
};

// Used for the count row and both column walks, so a file value of 300 becomes 255 and -4 becomes
// 0; no more than 255 column keys are ever read or written.
int clampCount(int n) { return std::clamp(n, 0, TProgramIni::kMaxParameters); }

}  // namespace

// The span views the static array, so it stays valid for the whole run and lists the rows in write
// order.
std::span<const TProgramIniKey> ProgramIniKeys() { return kKeys; }

// Rows are applied one by one in table order, and a later row may depend on a field an earlier one
// set, as the columns depend on NC.
void ReadProgramIni(const TIniFile& ini, TProgramIni& rec) {
    for (const TProgramIniKey& k : kKeys) {
        switch (k.form) {
        case pfInteger: {
            // A reference into the record, so the assignment below changes the record itself.
            int& f = rec.*k.intField;
            // With fixedDefault false the field's current value is the default: an Input Form
            // Width that the window set to 640 stays 640 when the key is missing.
            f = ini.ReadInteger(k.section, k.key, k.fixedDefault ? k.intDefault : f);
            break;
        }
        case pfShort: {
            std::int16_t& f = rec.*k.shortField;
            // The default is computed once because it is used twice: as ReadInteger's default and
            // as the value that replaces an out-of-range number.
            const int def = k.fixedDefault ? k.intDefault : f;
            const int v = ini.ReadInteger(k.section, k.key, def);
            // The value is read as an int, so a number such as 40000 is caught here and replaced
            // by the default instead of wrapping when it is narrowed.
            const bool fits = v >= std::numeric_limits<std::int16_t>::min() &&
                              v <= std::numeric_limits<std::int16_t>::max();
            f = static_cast<std::int16_t>(fits ? v : def);
            break;
        }
        case pfCount: {
            int& f = rec.*k.intField;
            // Both a missing key and a file value are clamped, so NC always ends in 0 ..
            // kMaxParameters.
            f = clampCount(ini.ReadInteger(k.section, k.key, k.fixedDefault ? k.intDefault : f));
            break;
        }
        case pfText: {
            std::string& f = rec.*k.textField;
            // A fixed-default text, such as Source File, reads as empty when missing; otherwise
            // the current text stays.
            f = ini.ReadString(k.section, k.key, k.fixedDefault ? std::string() : f);
            break;
        }
        // The list replaces its entries from the file whatever fixedDefault says;
        // TRecentList::ReadFrom applies its own limits.
        case pfList:
            (rec.*k.listField).ReadFrom(ini, k.section, k.key, k.entryPrefix);
            break;
        case pfColumn: {
            // The count is read before the columns (table order); rows new to the table
            // start empty.
            std::vector<std::string>& col = rec.*k.columnField;
            // NC is the value read just before, so with NC = 3 the keys "Initial Values of C0" to
            // "C2" are read; shrinking drops the rows beyond NC.
            col.resize(static_cast<std::size_t>(clampCount(rec.NC)));
            // A missing row key keeps the text already in that row, because fixedDefault is false
            // for both column rows.
            for (std::size_t i = 0; i < col.size(); ++i)
                col[i] = ini.ReadString(k.section, k.key + std::to_string(i),
                                        k.fixedDefault ? std::string() : col[i]);
            break;
        }
        }
    }
    // Any text that TrimView leaves empty, for example "  ", becomes kFallbackMaxIteration.
    if (TrimView(rec.maxIteration).empty()) rec.maxIteration = TProgramIni::kFallbackMaxIteration;
    // A level outside 0 … 100 % has no percentage point: refused here, so that a hand-edited
    // file does not make every fit fail. A text that is no number stays for the field to report.
    if (const auto level = ParseCellNumber(rec.confidenceLimit); level && !app_text::IsSignificanceLevel(*level)) {
        prompter().message(MsgKind::Warning,
                           std::string(app_text::SignificanceLevelProblem(*level)) + "\n" +
                               rec.confidenceLimit + " → " + app_text::kDefaultLevel);
        // The replacement happens after the warning, so the message can show the old text next to
        // the new one.
        rec.confidenceLimit = app_text::kDefaultLevel;
    }
}

// Writes every row, including those whose fields still hold the values they started with; the
// TIniFile keeps keys the table does not name.
void WriteProgramIni(TIniFile& ini, const TProgramIni& rec) {
    for (const TProgramIniKey& k : kKeys) {
        switch (k.form) {
        case pfInteger:
            ini.WriteInteger(k.section, k.key, rec.*k.intField);
            break;
        case pfShort:
            // The 16-bit field is widened to int, so it is written as an ordinary integer key.
            ini.WriteInteger(k.section, k.key, rec.*k.shortField);
            break;
        case pfCount:
            // The count written is the clamped one, so the file never holds an NC that reading
            // would cut.
            ini.WriteInteger(k.section, k.key, clampCount(rec.*k.intField));
            break;
        case pfText:
            ini.WriteString(k.section, k.key, rec.*k.textField);
            break;
        case pfList:
            (rec.*k.listField).WriteTo(ini, k.section, k.key, k.entryPrefix);
            break;
        case pfColumn: {
            const std::vector<std::string>& col = rec.*k.columnField;
            // Exactly n keys are written per column: with NC = 4 and two increments, keys 2 and 3
            // are written as empty texts. Keys from an earlier, larger NC stay in the file.
            const auto n = static_cast<std::size_t>(clampCount(rec.NC));
            for (std::size_t i = 0; i < n; ++i)
                ini.WriteString(k.section, k.key + std::to_string(i),
                                i < col.size() ? col[i] : std::string());
            break;
        }
        }
    }
}

// Builds the ini name from the executable's name: "fit.exe" gives "fit.ini" in the program folder.
std::string ProgramIniPath() {
    std::string name = FileNameOnly(ExecutablePath());
    // Used when FileNameOnly of the executable path yields nothing.
    if (name.empty()) name = "curvalon";
    // rfind cuts only the last extension ("a.b.exe" gives "a.b"). A leading dot is not taken as an
    // extension, so ".fit" stays whole.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return ProgramFilePath(name + ".ini");
}

// The record is filled only after a successful Load. When the file does not exist, the record
// keeps its values and the result is still true.
bool LoadProgramIniFile(const std::string& path, TProgramIni& rec, std::string* error) {
    TIniFile ini;
    if (!ini.Load(path, error)) return false;
    if (ini.Exists()) ReadProgramIni(ini, rec);
    return true;
}

// Loading first keeps every key of the file that the table does not write. When the existing file
// cannot be loaded, the function returns false before it writes anything.
bool SaveProgramIniFile(const std::string& path, const TProgramIni& rec, std::string* error) {
    TIniFile ini;
    if (!ini.Load(path, error)) return false;
    WriteProgramIni(ini, rec);
    // The file is written only here, once every key has been set in memory, and its result is the
    // function's result.
    return ini.UpdateFile(error);
}

}  // namespace curvalon
