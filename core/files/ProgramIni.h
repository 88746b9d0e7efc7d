#pragma once
// The program ini file: what the program keeps of itself between runs — window sizes, the last
// data file and settings file, the two recent-file lists, the last model and the fitting
// conditions. It lives in the program folder under the executable's name with ".ini".
//
// Every key is one row of a single table (ProgramIniKeys) that gives its section, its form,
// the record field it belongs to and what a missing key reads as; reading and writing both
// walk that table, so the two can never drift apart. The rows are in the order the keys are
// written at exit.
//
// The record holds plain numbers and texts: fitting the window sizes to the screen, and
// keeping a panel no narrower than designed, is the main window's business when it applies
// the record.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/RecentFiles.h"

namespace curvalon {

class TIniFile;

struct TProgramIni {
    static constexpr int kMaxParameters = 255;
    // Put into an empty "Max Iteration" after reading, so the fit always has a limit.
    static constexpr const char* kFallbackMaxIteration = "100";

    // [Main Form]
    int mainWidth = 1000;
    int mainHeight = 700;
    int panelWidth = 400;
    // [Input Form]: missing keys leave what the window holds; the window fills these in
    // before the file is read.
    int inputWidth = 0;
    int inputHeight = 0;
    int inputPanel1Width = 0;
    // [File]
    std::string sourceFile;  // last path chosen in the data-file open dialog
    std::string rftFL;       // the current settings file
    TRecentList dataFiles{rkDataFile};
    TRecentList paraFiles{rkParaFile};
    // [Model]
    int idEq = 0;
    int NC = 0;  // coefficients, 0 .. kMaxParameters
    std::int16_t generalModelNo = 0;  // the equation dialog's registered-equation number
    // [Conditions]: rows 1 .. NC of the initial-value table, and the condition fields, as text
    std::vector<std::string> initialValues;
    std::vector<std::string> increments;
    std::string alarmMax = "2500";
    std::string maxIteration = "100";
    std::string pmin = "0.001";
    std::string initialIncrement = "0.00001";
    std::string confidenceLimit = "5";
    int derivMethod = 0;  // 0 approximate derivatives, 1 from the derivative formulas
};

// How a row of the key table is read and written.
enum TProgramIniForm {
    pfInteger,  // int field
    pfShort,    // 16-bit field; a value outside its range reads as the default
    pfCount,    // the coefficient count NC, cut to 0 .. kMaxParameters
    pfText,     // string field
    pfList,     // recent list: `key` is its count, entryPrefix + "0", "1", ... its entries
    pfColumn,   // one text per coefficient: key + "0" .. key + "<NC-1>"
};

struct TProgramIniKey {
    const char* section;
    const char* key;
    TProgramIniForm form;
    // Missing (or, for numbers, malformed) keys read as `intDefault` / "" when true, and
    // leave the field as it is when false.
    bool fixedDefault = false;
    int intDefault = 0;
    int TProgramIni::*intField = nullptr;
    std::int16_t TProgramIni::*shortField = nullptr;
    std::string TProgramIni::*textField = nullptr;
    TRecentList TProgramIni::*listField = nullptr;
    std::vector<std::string> TProgramIni::*columnField = nullptr;
    const char* entryPrefix = nullptr;
};

// The table, in the order written.
std::span<const TProgramIniKey> ProgramIniKeys();

// Applies every key found in the ini to the record (missing keys as the table says), then puts
// kFallbackMaxIteration into an empty maxIteration.
void ReadProgramIni(const TIniFile& ini, TProgramIni& rec);
// Writes every key of the table in table order; other keys of the file stay.
void WriteProgramIni(TIniFile& ini, const TProgramIni& rec);

// The program ini file's path: the executable's name with ".ini" in the program folder.
std::string ProgramIniPath();

// Reads the file into the record when it exists (a missing file leaves the record alone and
// is not an error); false with a message when the file is refused.
bool LoadProgramIniFile(const std::string& path, TProgramIni& rec, std::string* error = nullptr);
// Loads the file as it is, writes the record's keys over it and writes it back in one go.
bool SaveProgramIniFile(const std::string& path, const TProgramIni& rec,
                        std::string* error = nullptr);

}  // namespace curvalon
