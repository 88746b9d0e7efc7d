// .xls workbooks (BIFF, the Excel 97-2003 format), read only.
#include <freexl.h>

#if defined(__SANITIZE_ADDRESS__)
#define CURVALON_XLS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CURVALON_XLS_ASAN 1
#endif
#endif
#ifdef CURVALON_XLS_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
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

bool listSheetsHere(const std::string& path, std::vector<std::string>& names, std::string* error) {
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

bool readSheetHere(const std::string& path, int index, TSheetRange& out, std::string* error) {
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

// ---- The reader in a process of its own ----------------------------------------------------------
//
// The system's .xls reader does not stand up to damaged files: it trusts the lengths and counts
// it finds (a sheet's cell array is sized by a 32-bit product of the declared rows and
// columns), frees a cell's text twice on some damaged files, and loses memory on its error
// paths. Its faults cannot be repaired from here and cannot all be recognised in the file
// beforehand. So it runs in a child process that hands back only the result; a child that
// crashes, runs out of its memory allowance or time, or exits otherwise leaves the program as
// it was, and the file is refused as no workbook.

constexpr unsigned kChildSeconds = 60;

void putSize(std::string& s, std::uint64_t v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); }
void putText(std::string& s, std::string_view t) {
    putSize(s, t.size());
    s.append(t);
}

struct Unpacker {
    std::string_view s;
    bool ok = true;
    std::uint64_t size() {
        std::uint64_t v = 0;
        if (s.size() < sizeof v) {
            ok = false;
            return 0;
        }
        std::memcpy(&v, s.data(), sizeof v);
        s.remove_prefix(sizeof v);
        return v;
    }
    std::string text() {
        const std::uint64_t n = size();
        if (!ok || n > s.size()) {
            ok = false;
            return {};
        }
        std::string t(s.substr(0, static_cast<std::size_t>(n)));
        s.remove_prefix(static_cast<std::size_t>(n));
        return t;
    }
};

void limitChild() {
    alarm(kChildSeconds);
#ifdef CURVALON_XLS_ASAN
    // A fault in the child is reported there and ends the child only, not the run that
    // started it.
    __sanitizer_set_death_callback(nullptr);
#else
    // The address space it has now (shared with the parent until written) and a few gigabytes
    // more; the sanitizers reserve far more address space than that, so not under them.
    constexpr unsigned long long kChildExtraBytes = 4ULL << 30;
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    if (pages > 0) {
        const unsigned long long now = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
        const rlimit lim{now + kChildExtraBytes, now + kChildExtraBytes};
        setrlimit(RLIMIT_AS, &lim);
    }
#endif
}

// Runs `work` in a child process and returns what it produced, or nothing when the child did
// not end normally.
std::optional<std::string> runApart(const std::function<std::string()>& work) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        limitChild();
        const std::string out = work();
        const char* p = out.data();
        std::size_t n = out.size();
        while (n > 0) {
            const ssize_t w = write(fds[1], p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) _exit(2);
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        _exit(0);  // no exit handlers, no buffers of the parent's flushed twice
    }
    close(fds[1]);
    std::string data;
    char buf[1 << 16];
    for (;;) {
        const ssize_t r = read(fds[0], buf, sizeof buf);
        if (r > 0) data.append(buf, static_cast<std::size_t>(r));
        else if (r == 0 || errno != EINTR) break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return data;
}

}  // namespace

namespace xls_detail {

bool ListSheets(const std::string& path, std::vector<std::string>& names, std::string* error) {
    const auto packed = runApart([&] {
        std::vector<std::string> got;
        std::string err;
        const bool ok = listSheetsHere(path, got, &err);
        std::string s;
        putSize(s, ok);
        putText(s, err);
        putSize(s, got.size());
        for (const auto& n : got) putText(s, n);
        return s;
    });
    Unpacker u{packed ? std::string_view(*packed) : std::string_view()};
    const bool ok = u.size() != 0;
    const std::string err = u.text();
    std::vector<std::string> got(static_cast<std::size_t>(std::min<std::uint64_t>(u.size(), u.s.size() / 8)));
    for (auto& n : got) n = u.text();
    if (!packed || !u.ok || !u.s.empty()) {
        if (error) *error = series_text::kNotWorkbook;
        return false;
    }
    if (!ok) {
        if (error) *error = err;
        return false;
    }
    names = std::move(got);
    return true;
}

bool ReadSheet(const std::string& path, int index, TSheetRange& out, std::string* error) {
    const auto packed = runApart([&] {
        TSheetRange got;
        std::string err;
        const bool ok = readSheetHere(path, index, got, &err);
        std::string s;
        putSize(s, ok);
        putText(s, err);
        putSize(s, static_cast<std::uint64_t>(got.rows));
        putSize(s, static_cast<std::uint64_t>(got.cols));
        putSize(s, got.texts.size());
        for (const auto& t : got.texts) putText(s, t);
        return s;
    });
    Unpacker u{packed ? std::string_view(*packed) : std::string_view()};
    const bool ok = u.size() != 0;
    const std::string err = u.text();
    TSheetRange got;
    got.rows = static_cast<long long>(u.size());
    got.cols = static_cast<long long>(u.size());
    got.texts.resize(static_cast<std::size_t>(std::min<std::uint64_t>(u.size(), u.s.size() / 8)));
    for (auto& t : got.texts) t = u.text();
    if (!packed || !u.ok || !u.s.empty() ||
        (ok && static_cast<std::uint64_t>(got.rows) * static_cast<std::uint64_t>(got.cols) != got.texts.size())) {
        if (error) *error = series_text::kNotWorkbook;
        return false;
    }
    if (!ok) {
        if (error) *error = err;
        return false;
    }
    out = std::move(got);
    return true;
}

}  // namespace xls_detail

}  // namespace curvalon
