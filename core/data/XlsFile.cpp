// .xls workbooks (BIFF, the Excel 97-2003 format), read only.
#include <freexl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/CsvFile.h"
#include "data/DataTexts.h"
#include "data/ExcelFile.h"
#include "data/SeriesTexts.h"

namespace curvalon {

namespace {

struct Handle {
    const void* h = nullptr;
    ~Handle() {
        if (h) freexl_close(h);
    }
};

std::uint32_t le(const unsigned char* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The reader trusts two fields of a compound file that nothing else bounds: the name length of
// each entry in the first directory sector, which it hands to the character conversion as the
// length of the 64-byte name (a larger one reads far past the name, off the reader's stack),
// and the size of the root entry, which it allocates as the mini stream in one piece before
// looking at the sectors behind it. A file whose fields break these limits is no workbook; it
// is refused here, before the reader sees it. Anything else (not a compound file, a directory
// sector that cannot be read) is left to the reader, which refuses it on its own.
bool compoundFieldsInRange(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return true;
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    unsigned char head[512];
    static constexpr unsigned char kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (std::fread(head, 1, sizeof head, f) != sizeof head || std::memcmp(head, kMagic, 8) != 0) return true;
    const std::uint32_t shift = le(head + 30, 2);
    if (shift != 9 && shift != 12) return true;
    const std::uint32_t sectorSize = 1u << shift;
    // The reader's own arithmetic: a sector's offset in 32 bits, wrapping as it does.
    const std::uint32_t where = (le(head + 48, 4) + 1u) * sectorSize;
    if (std::fseek(f, 0, SEEK_END) != 0) return true;
    const long size = std::ftell(f);
    std::vector<unsigned char> dir(sectorSize);
    if (size < 0 || std::fseek(f, static_cast<long>(where), SEEK_SET) != 0 ||
        std::fread(dir.data(), 1, dir.size(), f) != dir.size())
        return true;
    static constexpr unsigned char kRoot[] = {'R', 0, 'o', 0, 'o', 0, 't', 0, ' ', 0, 'E', 0, 'n', 0, 't', 0, 'r', 0, 'y', 0};
    for (std::size_t at = 0; at + 128 <= dir.size(); at += 128) {
        const unsigned char* e = dir.data() + at;
        const std::uint32_t nameBytes = le(e + 64, 2);
        if (nameBytes > 64) return false;
        const bool root = nameBytes >= sizeof kRoot && std::memcmp(e, kRoot, sizeof kRoot) == 0;
        if (root && le(e + 120, 4) > static_cast<unsigned long>(size)) return false;
    }
    return true;
}

bool open(Handle& x, const std::string& path, std::string* error) {
    if (!compoundFieldsInRange(path)) {
        if (error) *error = series_text::kNotWorkbook;
        return false;
    }
    const int rc = freexl_open(path.c_str(), &x.h);
    if (rc == FREEXL_OK) return true;
    if (error) *error = rc == FREEXL_FILE_NOT_FOUND ? series_text::kCannotOpen + path : std::string(series_text::kNotWorkbook);
    return false;
}

// "YYYY-MM-DD[ HH:MM:SS]" as the table shows dates.
std::string slashDate(std::string s) {
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') s[4] = s[7] = '/';
    return s;
}

}  // namespace

namespace xls_detail {

bool ListSheets(const std::string& path, std::vector<std::string>& names, std::string* error) {
    Handle x;
    if (!open(x, path, error)) return false;
    unsigned int n = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &n) != FREEXL_OK) {
        if (error) *error = series_text::kNotWorkbook;
        return false;
    }
    names.clear();
    for (unsigned int i = 0; i < n && i < 65535; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(x.h, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name) {
            if (error) *error = series_text::kNotWorkbook;
            return false;
        }
        names.emplace_back(name);
    }
    return true;
}

bool ReadSheet(const std::string& path, int index, TSheetRange& out, std::string* error) {
    Handle x;
    if (!open(x, path, error)) return false;
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (index < 0 || index > 65535 || freexl_select_active_worksheet(x.h, static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(x.h, &rows, &cols) != FREEXL_OK) {
        if (error) *error = series_text::kNotWorkbook;
        return false;
    }
    if (static_cast<unsigned long long>(rows) * cols > 4 * static_cast<unsigned long long>(kMaxTableCells)) {
        if (error) *error = data_text::kTableTooLarge;
        return false;
    }
    // The used range: the cells that hold something.
    long long r0 = -1, r1 = -1, c0 = -1, c1 = -1;
    FreeXL_CellValue v;
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < cols; ++c) {
            if (freexl_get_cell_value(x.h, r, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL) continue;
            if (r0 < 0) r0 = r;
            r1 = r;
            c0 = c0 < 0 ? c : std::min<long long>(c0, c);
            c1 = std::max<long long>(c1, c);
        }
    out = TSheetRange{};
    if (r0 < 0) return true;
    const long long R = r1 - r0 + 1, K = c1 - c0 + 1;
    if (K + 1 > kMaxTableColumns || static_cast<unsigned long long>(R) * static_cast<unsigned long long>(K + 1) > kMaxTableCells) {
        if (error) *error = K + 1 > kMaxTableColumns ? data_text::kTooManyColumns : data_text::kTableTooLarge;
        return false;
    }
    out.rows = R;
    out.cols = K;
    out.texts.assign(static_cast<std::size_t>(R * K), std::string());
    for (long long r = r0; r <= r1; ++r)
        for (long long c = c0; c <= c1; ++c) {
            if (freexl_get_cell_value(x.h, static_cast<unsigned int>(r), static_cast<unsigned short>(c), &v) != FREEXL_OK)
                continue;
            TSheetCell cell;
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell.kind = TCellKind::Number;
                cell.number = v.value.int_value;
                break;
            case FREEXL_CELL_DOUBLE:
                cell.kind = TCellKind::Number;
                cell.number = v.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell.kind = TCellKind::Text;
                cell.text = v.value.text_value ? v.value.text_value : "";
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cell.kind = TCellKind::Date;
                cell.text = slashDate(v.value.text_value ? v.value.text_value : "");
                break;
            default:
                break;
            }
            out.texts[static_cast<std::size_t>((r - r0) * K + (c - c0))] = CellValueText(cell);
        }
    return true;
}

}  // namespace xls_detail

}  // namespace curvalon
