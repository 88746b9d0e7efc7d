// The texts of spreadsheet cells and the names sheets may have.
#include "data/ExcelFile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "data/CellText.h"
#include "data/SdfFile.h"
#include "data/SeriesTexts.h"
#include "support/NumberFormat.h"

namespace curvalon {

// ---- Cell texts -----------------------------------------------------------------------------------

std::string DateSerialText(double serial, bool date1904) {
    if (date1904) serial += 1462;
    // The day count of the 1900 system has a 29 February 1900 that never was.
    if (serial >= 1 && serial < 61) serial += 1;
    const std::string stamp = FormatStamp(serial);  // "yyyy/mm/dd hh:nn:ss zzz"
    if (stamp.empty()) return FormatGeneral(serial, 15, 0);
    const bool timeOnly = serial >= 0 && serial < 1;
    const bool dateOnly = stamp.compare(11, 8, "00:00:00") == 0;
    if (timeOnly) return stamp.substr(11, 8);
    return dateOnly ? stamp.substr(0, 10) : stamp.substr(0, 19);
}

std::string CellValueText(const TSheetCell& c) {
    std::string t;
    switch (c.kind) {
    case TCellKind::Empty: return {};
    case TCellKind::Error: return series_text::kErrorCellText;
    case TCellKind::Boolean: return c.number != 0 ? "True" : "False";
    case TCellKind::Date: return c.text;
    case TCellKind::Number: t = FormatGeneral(c.number, 15, 0); break;
    case TCellKind::Text: t = c.text; break;
    }
    if (t.size() > 10)
        if (auto v = ParseCellNumber(t)) return FormatGeneral(*v, 7);
    return t;
}

bool IsValidSheetName(const std::string& name) {
    if (name.empty() || name.front() == '\'' || name.back() == '\'') return false;
    if (name.find_first_of(":\\/?*[]") != std::string::npos) return false;
    std::size_t chars = 0;
    for (unsigned char ch : name)
        if ((ch & 0xC0) != 0x80) chars += ch >= 0xF0 ? 2 : 1;  // UTF-16 units, as the limit counts
    return chars <= 31;
}

}  // namespace curvalon
