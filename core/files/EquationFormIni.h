#pragma once
// The equation dialog's window settings in the program ini file: its size and place and the
// widths of the registry and derivative columns. The dialog reads them at start-up before the
// program's own keys and writes them right after those at close.
#include <optional>
#include <string>

namespace curvalon {

class TIniFile;

struct TEquationFormIni {
    // Smallest size the dialog comes up with, whatever the file says.
    static constexpr int kMinWidth = 743;
    static constexpr int kMinHeight = 494;

    // A key missing from the file leaves its field empty: the dialog keeps what it has.
    std::optional<int> width, height, top, left;
    std::optional<int> formColumn;   // registry grid, formula column
    std::optional<int> nameColumn;   // registry grid, name column
    std::optional<int> derivColumn;  // derivative grid, formula column
};

// The keys found; width and height raised to the minimum size.
TEquationFormIni ReadEquationFormIni(const TIniFile& ini);
// Every field that holds a value; other keys of the file stay.
void WriteEquationFormIni(TIniFile& ini, const TEquationFormIni& rec);

// The same through the file: a missing file reads as no keys; false with a message when the
// file is refused or cannot be written.
bool LoadEquationFormIniFile(const std::string& path, TEquationFormIni& rec, std::string* error = nullptr);
bool SaveEquationFormIniFile(const std::string& path, const TEquationFormIni& rec, std::string* error = nullptr);

}  // namespace curvalon
