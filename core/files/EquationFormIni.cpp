/*
 * Maps the equation dialog's settings to ini keys through one table of section, key and member
 * pointer, so reading and writing walk the same seven keys in the same order. Reading fills every
 * field through ReadOptional and then raises width and height to the minimum. Writing skips empty
 * fields. Both file wrappers first load the whole file into a TIniFile, so a save rewrites the
 * file with its other keys kept.
 */
#include "files/EquationFormIni.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "files/IniFile.h"

namespace curvalon {

namespace {

constexpr const char* kFormSection = "Equation Form";
constexpr const char* kFunctionsSection = "Table of Functions";
constexpr const char* kDerivativesSection = "Table of Derivatives";

struct TKey {
    const char* section;
    const char* key;
    // The optional field of the record that this key is read into and written from.
    std::optional<int> TEquationFormIni::*field;
};

// In the order written.
constexpr TKey kKeys[] = {
    {kFormSection, "Width", &TEquationFormIni::width},
    {kFormSection, "Height", &TEquationFormIni::height},
    {kFormSection, "Top", &TEquationFormIni::top},
    {kFormSection, "Left", &TEquationFormIni::left},
    {kFunctionsSection, "Width of Form Column", &TEquationFormIni::formColumn},
    {kFunctionsSection, "Width of Name Column", &TEquationFormIni::nameColumn},
    {kDerivativesSection, "Width of Column", &TEquationFormIni::derivColumn},
};

// An integer key, or nothing when the key is missing or holds no integer.
std::optional<int> ReadOptional(const TIniFile& ini, const char* section, const char* key) {
    if (!ini.ValueExists(section, key)) return std::nullopt;
    // Reads the key twice with opposite defaults. A stored integer comes back the same both times,
    // while text that is no integer returns each default in turn. Example: "12" gives 12 and 12,
    // so 12 is returned; "abc" gives INT_MIN and INT_MAX, so nullopt.
    const int a = ini.ReadInteger(section, key, INT_MIN);
    const int b = ini.ReadInteger(section, key, INT_MAX);
    if (a != b) return std::nullopt;  // not a number: each default came back
    return a;
}

}  // namespace

TEquationFormIni ReadEquationFormIni(const TIniFile& ini) {
    TEquationFormIni rec;
    for (const TKey& k : kKeys) rec.*k.field = ReadOptional(ini, k.section, k.key);
    // A stored width of 600 becomes 743; an absent width stays empty.
    if (rec.width) rec.width = std::max(*rec.width, TEquationFormIni::kMinWidth);
    if (rec.height) rec.height = std::max(*rec.height, TEquationFormIni::kMinHeight);
    return rec;
}

void WriteEquationFormIni(TIniFile& ini, const TEquationFormIni& rec) {
    for (const TKey& k : kKeys)
        if (const auto& v = rec.*k.field) ini.WriteInteger(k.section, k.key, *v);
}

bool LoadEquationFormIniFile(const std::string& path, TEquationFormIni& rec, std::string* error) {
    TIniFile ini;
    if (!ini.Load(path, error)) return false;
    rec = ReadEquationFormIni(ini);
    return true;
}

bool SaveEquationFormIniFile(const std::string& path, const TEquationFormIni& rec, std::string* error) {
    TIniFile ini;
    // Loads the existing file before writing, so keys outside these three sections survive
    // UpdateFile; a load failure returns before anything is written.
    if (!ini.Load(path, error)) return false;
    WriteEquationFormIni(ini, rec);
    return ini.UpdateFile(error);
}

}  // namespace curvalon
