/*
 * Text helpers for the data readers. ParseCellNumber trims the text, takes one sign, tries an
 * exact fast path for short plain decimals, and only then falls back to from_chars.
 * SplitFieldsInto fills a reused, 1-based vector of fields in one pass. The file-name helpers
 * classify paths by upper-case extension and split or join the "/Sheet:" and "/Burst:" tags.
 */
#include "data/CellText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace curvalon {

// Every byte up to the space is trimmed, including tab, CR and LF; bytes of 0x80 and above are
// kept.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

namespace {

// Most cells are plain decimals of a few digits, m·10^-k. With m below 2^53 and k at most 22,
// m and 10^k are exact doubles and their quotient is the correctly rounded value, the one
// from_chars gives too. Anything else (more digits, an exponent, no digit) is left to it.
std::optional<double> plainDecimal(std::string_view t) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t m = 0;
    int digits = 0, fraction = -1;
    for (const char c : t) {
        if (c >= '0' && c <= '9') {
            // Eighteen digits keep m below 10^18, so m cannot overflow 64 bits before the 2^53
            // check.
            if (++digits > 18) return std::nullopt;
            m = m * 10 + static_cast<std::uint64_t>(c - '0');
            // Trailing zeros count: "12.50" gives m = 1250 and k = 2, so 1250 / 100 = 12.5.
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            // A second '.' falls to the refusing branch below.
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    // "12." has k = 0, and ".5" gives m = 5 with k = 1; "." alone has no digit and is refused.
    const int k = fraction < 0 ? 0 : fraction;
    if (digits == 0 || m > (std::uint64_t{1} << 53) || k > 22) return std::nullopt;
    return static_cast<double>(m) / kPow10[k];
}

}  // namespace

std::optional<double> ParseCellNumber(std::string_view text) {
    text = TrimView(text);
    if (text.empty()) return std::nullopt;
    bool neg = false;
    // Only one sign is taken, so "+-1" is refused by the digit test that follows.
    if (text.front() == '+' || text.front() == '-') {
        neg = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would take "inf", "nan" and a second sign; a cell number starts with a digit
    // or the decimal mark.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
        return std::nullopt;
    if (const auto plain = plainDecimal(text)) return neg ? -*plain : *plain;
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v,
                                   std::chars_format::general);
    // Trailing text such as "1.5x" is refused.
    if (p != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small: 0. Too large for a double, of either sign: no number at all (the largest
        // double in its place would be taken as data).
        const auto e = text.find_first_of("eE");
        // Only a negative exponent counts as underflow: "1e-400" gives 0, while "1e400" and
        // "-1e400" give nullopt.
        const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        if (!tiny) return std::nullopt;
        v = 0.0;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return neg ? -v : v;
}

std::size_t CountFields(std::string_view line, char sep) {
    // An empty line counts as one field.
    return 1 + static_cast<std::size_t>(std::count(line.begin(), line.end(), sep));
}

std::size_t SplitFieldsInto(std::string_view line, char sep, std::size_t maxField,
                            std::vector<std::string>& fields) {
    // Fields are 1-based; slot 0 is never written.
    if (fields.size() < maxField + 1) fields.resize(maxField + 1);
    std::size_t id = 1;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = line.find(sep, start);
        const std::size_t end = p == std::string_view::npos ? line.size() : p;
        // Fields past maxField are still counted for the return value but are not stored.
        if (id <= maxField) {
            std::string& f = fields[id];
            f.clear();
            const std::string_view raw = line.substr(start, end - start);
            if (raw.find('"') == std::string_view::npos) {
                f.assign(raw);
            } else {
                for (char ch : raw)
                    if (ch != '"') f.push_back(ch);
            }
        }
        if (p == std::string_view::npos) break;
        start = p + 1;
        ++id;
    }
    // Example "a,b" with maxField 4: fields 1 and 2 are "a" and "b", fields 3 and 4 are cleared,
    // and 2 is returned.
    for (std::size_t k = id + 1; k <= maxField; ++k) fields[k].clear();
    return id;
}

namespace {
constexpr std::string_view kSheetTag = "/Sheet:";
constexpr std::string_view kBurstTag = "/Burst:";
}  // namespace

TSplitName SplitCombinedFileName(std::string_view combined) {
    std::size_t p = combined.find(kSheetTag);
    // "/Sheet:" is searched first, so it wins if a name holds both tags.
    if (p == std::string_view::npos) p = combined.find(kBurstTag);
    if (p == std::string_view::npos) return {std::string(combined), {}};
    // Both tags are seven characters long, so kSheetTag's length also skips "/Burst:".
    return {std::string(combined.substr(0, p)), std::string(combined.substr(p + kSheetTag.size()))};
}

std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string FileNameOnly(std::string_view path) {
    const std::size_t p = path.find_last_of("/\\");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string UpperExtension(std::string_view path) {
    const std::string name = FileNameOnly(path);
    // Searching only the name keeps a dot in a folder from counting; "file." gives ".".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    return UpperAscii(std::string_view(name).substr(dot));
}

std::string WithCsvExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    std::string out(path);
    // Only a dot after the last separator is cut, so "dir.x/name" becomes "dir.x/name.csv".
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        out.resize(dot);
    return out + ".csv";
}

std::optional<TFileKind> FileKindOf(std::string_view path) {
    const std::string ext = UpperExtension(path);
    if (ext == ".SDF") return fkSDF;
    if (ext == ".TSD") return fkTSD;
    if (ext == ".CSV") return fkCSV;
    // .XLS and .XLSX share one kind.
    if (ext == ".XLS" || ext == ".XLSX") return fkXLS;
    return std::nullopt;
}

std::string JoinCombinedFileName(std::string_view file, std::string_view part) {
    const std::string ext = UpperExtension(file);
    // Example: "a.xlsx" and "Data" give "a.xlsx/Sheet:Data".
    if (ext == ".XLS" || ext == ".XLSX") return std::string(file) + std::string(kSheetTag) + std::string(part);
    if (ext == ".SDF" || ext == ".TSD") return std::string(file) + std::string(kBurstTag) + std::string(part);
    return std::string(file);
}

}  // namespace curvalon
