/*
 * Reads and writes sampled time-series files in the SDF binary format, converting version 1 to 3
 * files to the version-4 layout, and supplies the time-unit and date helpers their time stamps
 * need. ReadSDFParameters parses the 256-byte header and the 32-byte channel records, checks the
 * counts against the file length, and then sizes the sample buffers through ReserveMemArea.
 * LoadSDFData then fills DataInt and DataInt2 with one burst at a time. SaveSDFHeader rewrites an
 * existing file in a replacement copy, while WriteSDFData overwrites one burst in place. Multibyte
 * fields are little-endian, and dates count days from 1899-12-30 with the time of day as the
 * fraction.
 */
#include "data/SdfFile.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "data/CellText.h"
#include "data/SeriesTexts.h"
#include "support/NumberFormat.h"
#include "support/Progress.h"
#include "support/Prompter.h"
#include "support/TextFile.h"

namespace curvalon {

namespace fs = std::filesystem;

// ---- Units ------------------------------------------------------------------------------------

double UnitFactor(int unit) {
    // A unit outside the table scales by 1, so an unknown unit leaves values unchanged.
    return unit >= 0 && unit < kNumTimeUnits ? kTimeUnits[static_cast<std::size_t>(unit)].factor : 1.0;
}
double UnitDays(int unit) {
    // The fallback 1/86400 is one second expressed in days.
    return unit >= 0 && unit < kNumTimeUnits ? kTimeUnits[static_cast<std::size_t>(unit)].days : 1.0 / 86400;
}
const char* UnitItem(int unit) {
    return unit >= 0 && unit < kNumTimeUnits ? kTimeUnits[static_cast<std::size_t>(unit)].item : "";
}

// Picks the coarsest unit that divides ms exactly: 1 with the value in milliseconds, 2 in seconds,
// 3 in minutes, 4 in hours, 5 in days. For example, 7200000 ms divides into 7200 s and then 120
// min, and 120 min is 2 whole hours; 2 is not a multiple of 24, so the result is value 2, unit 4.
void MillisecondsToUnit(std::int32_t ms, std::int32_t& value, std::uint8_t& unit) {
    value = ms;
    if (ms % 1000 != 0) {
        unit = 1;
        return;
    }
    value = ms / 1000;
    if (value % 60 != 0) {
        unit = 2;
        return;
    }
    value /= 60;
    if (value % 60 != 0) {
        unit = 3;
        return;
    }
    // Taken from ms again rather than from value; the result is the same whole number of hours.
    value = ms / 3600000;
    if (value % 24 != 0) {
        unit = 4;
        return;
    }
    value /= 24;
    unit = 5;
}

// ---- Dates ------------------------------------------------------------------------------------

namespace {

// Counts days from 1970-01-01 for a proleptic Gregorian date. The year is shifted so that it
// starts in March, which puts any leap day at its end; 400-year eras of 146097 days handle
// negative years. Tracing 1970-01-01 gives 719468 before the final subtraction, so that date is
// day 0.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of daysFromCivil: splits the day count into an era, a year of the era and a day of a
// March-based year, then maps that day back to a month and a day of the month.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

// 1899-12-30 counted from 1970-01-01.
const long long kEpoch = daysFromCivil(1899, 12, 30);

// Zero-pads the magnitude and then adds the sign, so pad(-5, 4) gives "-0005".
std::string pad(long long v, int width) {
    std::string s = std::to_string(v < 0 ? -v : v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return v < 0 ? "-" + s : s;
}

// Consumes at most maxDigits leading digits and narrows s past them. It returns false without
// moving s when no digit is there, so a sign or a space fails.
bool readInt(std::string_view& s, int maxDigits, int& out) {
    int n = 0;
    long long v = 0;
    while (static_cast<std::size_t>(n) < s.size() && n < maxDigits &&
           s[static_cast<std::size_t>(n)] >= '0' && s[static_cast<std::size_t>(n)] <= '9')
        v = v * 10 + (s[static_cast<std::size_t>(n++)] - '0');
    if (n == 0) return false;
    s.remove_prefix(static_cast<std::size_t>(n));
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// Example: 1900-01-01 12:00 is day 2 with fraction 0.5, giving 2.5; 1899-12-29 06:00 is day -1
// with fraction 0.25, giving -1.25.
double EncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
    const double days = static_cast<double>(daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - kEpoch);
    const double frac = ((h * 60.0 + mi) * 60.0 + s + ms / 1000.0) / 86400.0;
    // Before 1899-12-30 the date counts down and the time of day still counts up.
    return days >= 0 ? days + frac : days - frac;
}

// Values beyond 3e6 days give an empty text. The whole days are truncated toward zero, and the
// fraction's magnitude is rounded to milliseconds; a round-up to a full day carries one day away
// from zero. For example, -1.25 gives day -1 and 21600000 ms, which prints "1899/12/29 06:00:00
// 000", matching EncodeDateTime.
std::string FormatStamp(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 3e6) return "";
    long long days = static_cast<long long>(std::trunc(v));
    long long ms = std::llround(std::fabs(v - static_cast<double>(days)) * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += v >= 0 ? 1 : -1;
    }
    long long y;
    unsigned m, d;
    civilFromDays(days + kEpoch, y, m, d);
    return pad(y, 4) + "/" + pad(m, 2) + "/" + pad(d, 2) + " " + pad(ms / 3600000, 2) + ":" +
           pad(ms / 60000 % 60, 2) + ":" + pad(ms / 1000 % 60, 2) + " " + pad(ms % 1000, 3);
}

// Accepts a year of up to four digits, then a month and a day separated by '/' or '-'. An optional
// time may follow after a space or 'T', as hours and minutes with optional seconds, each of up to
// two digits. Any other trailing text rejects the whole input.
std::optional<double> ParseDateTime(std::string_view t) {
    t = TrimView(t);
    int y, mo, d, h = 0, mi = 0, s = 0;
    auto sep = [&](char a, char b) {
        if (!t.empty() && (t.front() == a || t.front() == b)) {
            t.remove_prefix(1);
            return true;
        }
        return false;
    };
    if (!readInt(t, 4, y) || !sep('/', '-') || !readInt(t, 2, mo) || !sep('/', '-') || !readInt(t, 2, d))
        return std::nullopt;
    if (!t.empty()) {
        if (t.front() != ' ' && t.front() != 'T') return std::nullopt;
        t = TrimView(t.substr(1));
        if (!readInt(t, 2, h) || !sep(':', ':') || !readInt(t, 2, mi)) return std::nullopt;
        if (sep(':', ':') && !readInt(t, 2, s)) return std::nullopt;
        if (!TrimView(t).empty()) return std::nullopt;
    }
    // Hours, minutes and seconds cannot be negative, because readInt reads digits only.
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    // February is allowed 29 days here; the next line rejects the 29th when the year is not a leap
    // year.
    static constexpr int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kMonthDays[mo - 1] || (mo == 2 && d == 29 && !leap)) return std::nullopt;
    return EncodeDateTime(y, mo, d, h, mi, s, 0);
}

// Parses the first 19 characters as a date-time. When at least 23 characters are present,
// characters 20 to 22 must be exactly three digits of milliseconds; character 19 is not checked.
// For example, "1900/01/01 12:00:00 500" gives 2.5 + 500/86400000. Texts of 20 to 22 characters
// have their tail ignored.
std::optional<double> ParseStamp(std::string_view text) {
    auto v = ParseDateTime(text.substr(0, std::min<std::size_t>(19, text.size())));
    if (!v) return std::nullopt;
    int ms = 0;
    if (text.size() >= 23) {
        std::string_view z = text.substr(20, 3);
        if (!readInt(z, 3, ms) || !z.empty()) return std::nullopt;
    }
    // Milliseconds move away from zero, like the time of day in EncodeDateTime.
    return *v >= 0 ? *v + ms / 86400000.0 : *v - ms / 86400000.0;
}

// ---- Binary helpers -------------------------------------------------------------------------------

namespace {

// Used as the deleter of File, so every early return closes the file.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const std::string& path, const char* mode) { return File(std::fopen(path.c_str(), mode)); }

// Seeks with fseeko, so offsets are of type off_t rather than long. A failed seek or a short read
// or write gives false.
bool readAt(std::FILE* f, long long off, void* buf, std::size_t n) {
    return fseeko(f, static_cast<off_t>(off), SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}
bool writeAt(std::FILE* f, long long off, const void* buf, std::size_t n) {
    return fseeko(f, static_cast<off_t>(off), SEEK_SET) == 0 && std::fwrite(buf, 1, n, f) == n;
}

template <class T>
T getLE(const unsigned char* p) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    T out;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&out, &v, 8);
    } else if constexpr (sizeof(T) == 4) {
        const auto w = static_cast<std::uint32_t>(v);
        std::memcpy(&out, &w, 4);
    } else if constexpr (sizeof(T) == 2) {
        const auto w = static_cast<std::uint16_t>(v);
        std::memcpy(&out, &w, 2);
    } else {
        out = static_cast<T>(v);
    }
    return out;
}

template <class T>
void putLE(unsigned char* p, T value) {
    std::uint64_t v = 0;
    std::memcpy(&v, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Bytes of a space-padded text field, trailing bytes at or below a space removed.
std::string fieldText(const unsigned char* p, std::size_t n) {
    // Trailing spaces, control bytes and NULs are trimmed first, and the text is then cut at the
    // first NUL. For example, the bytes "AB\0x  " give "AB".
    std::size_t e = n;
    while (e > 0 && p[e - 1] <= ' ') --e;
    std::size_t z = std::find(p, p + e, 0) - p;
    return DecodeText(std::string_view(reinterpret_cast<const char*>(p), z));
}

// Writes a text into a space-padded field, cut at a character boundary.
void putField(unsigned char* p, std::size_t n, const std::string& s) {
    // Backs off while the next byte is a UTF-8 continuation byte, so the field holds only whole
    // characters and is padded with spaces. For example, n = 3 and "abé" (4 bytes) gives len 2 and
    // the field "ab ".
    std::size_t len = std::min(n, s.size());
    while (len > 0 && len < s.size() && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80) --len;
    std::memset(p, ' ', n);
    std::memcpy(p, s.data(), len);
}

long long fileSize(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    // Gives -1 when the size cannot be read.
    return ec ? -1 : static_cast<long long>(n);
}

void error(const std::string& text) { prompter().message(MsgKind::Error, text); }

// Meant for positive b; for example, ceilDiv(10, 8) is 2.
long long ceilDiv(long long a, long long b) { return (a + b - 1) / b; }

}  // namespace

// ---- Header record ----------------------------------------------------------------------------

void TSDFdata::ReserveMemArea() {
    // DataInt holds Nch channels of NS samples each, and DataInt2 holds one value per Nch2
    // channel. A burst takes 2 bytes per value, so Nch = 3, NS = 100 and Nch2 = 2 give LRecBlock
    // 604. LoadedBurst -1 means no burst is held.
    const int n = std::max(0, static_cast<int>(Nch));
    DataInt.assign(static_cast<std::size_t>(n), std::vector<std::int16_t>(static_cast<std::size_t>(std::max(0, NS))));
    DataInt2.assign(static_cast<std::size_t>(std::max(0, static_cast<int>(Nch2))), 0);
    LRecBlock = static_cast<std::uint32_t>((static_cast<long long>(NS) * Nch + Nch2) * 2);
    // One header record plus one record for every 8 channels; with 32-byte channel records, 8 fit
    // in 256 bytes. Ten channels give 3 records.
    NRecPm = static_cast<std::uint32_t>(1 + ceilDiv(std::max(0, Channels()), 8));
    LoadedBurst = -1;
}

// Rescales DT from its own unit to the requested one by the ratio of the unit factors.
double TSDFdata::SamplingInterval(int unit) const { return DT * UnitFactor(SampInterUnit) / UnitFactor(unit); }

// Applies only to a single burst whose samples last longer than the burst interval. Tries each
// unit above SampInterUnit in turn, setting BurstInterval to (NS + 1) sampling steps expressed in
// that unit. It stops at the first unit where the value is not within 0.1% of a whole number or
// does not fit in 32 bits, so the coarsest exact unit found so far stays.
void TSDFdata::CorrectSingleBurst() {
    if (Iteration != 1) return;
    if (!(static_cast<double>(NS) * DT * UnitDays(SampInterUnit) > BurstInterval * UnitDays(BurstInterUnit))) return;
    for (int u = SampInterUnit + 1; u < kNumTimeUnits; ++u) {
        const double c = UnitFactor(SampInterUnit) * DT * (static_cast<double>(NS) + 1) / UnitFactor(u);
        const double r = std::nearbyint(c);
        if (std::fabs(c - r) > 0.001 * std::fabs(c) || std::fabs(r) > 2147483647.0) break;
        BurstInterval = static_cast<std::int32_t>(r);
        BurstInterUnit = static_cast<std::uint8_t>(u);
    }
}

// Positions count from 1: position 1 starts at StartTime.
double TSDFdata::BurstStart(int position) const {
    return StartTime + UnitDays(BurstInterUnit) * BurstInterval * (position - 1);
}
// Rows count from 0 within the burst.
double TSDFdata::SampleTime(int position, long long row) const {
    return BurstStart(position) + DT * UnitDays(SampInterUnit) * static_cast<double>(row);
}
// Time of the last sample of the last burst.
double TSDFdata::PeriodEnd() const {
    return StartTime + BurstInterval * UnitDays(BurstInterUnit) * (Iteration - 1) +
           DT * UnitDays(SampInterUnit) * (static_cast<double>(NS) - 1);
}

// The error marker or an unknown channel gives no value; any other raw value gives A*raw + B.
std::optional<double> TSDFdata::Scaled(int ch, std::int16_t raw) const {
    if (raw == kErrorValue || ch < 0 || static_cast<std::size_t>(ch) >= A.size()) return std::nullopt;
    return static_cast<double>(A[static_cast<std::size_t>(ch)]) * raw + static_cast<double>(B[static_cast<std::size_t>(ch)]);
}

std::string TSDFdata::ScaledText(int ch, std::int16_t raw) const {
    const auto v = Scaled(ch, raw);
    return v ? FormatGeneral(*v, 7) : series_text::kErrorValueText;
}

// Accepts an optional sign followed by digits only. The limit of 11 characters keeps v within long
// long before the 32-bit range check. On any failure an error is shown and DT and the unit stay
// unchanged.
bool TSDFdata::SetIntervalText(const std::string& text, int unit) {
    const std::string_view t = TrimView(text);
    long long v = 0;
    bool ok = !t.empty() && t.size() <= 11;
    std::size_t i = 0;
    bool neg = false;
    if (ok && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        i = 1;
        ok = t.size() > 1;
    }
    for (; ok && i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') ok = false;
        else v = v * 10 + (t[i] - '0');
    }
    if (neg) v = -v;
    if (!ok || v > 2147483647LL || v < -2147483648LL) {
        error(series_text::kIntervalNotInteger);
        return false;
    }
    DT = static_cast<std::int32_t>(v);
    SampInterUnit = static_cast<std::uint8_t>(unit);
    return true;
}

// Burst 0 is loaded before anything is asked, and a load failure returns false. Otherwise it
// returns true whatever the user answers or the save achieves; a TSD file is only reported as
// unsaveable.
bool TSDFdata::ConfirmHeader(bool isChanged) {
    if (!LoadBlockData(0)) return false;
    if (isChanged) {
        if (isFileKind == flkdSDF) {
            if (prompter().question(series_text::kSaveChangedHeader)) SaveSDFHeader(SDFfile);
        } else {
            prompter().message(MsgKind::Information, series_text::kTsdCannotSave);
        }
    }
    return true;
}

bool TSDFdata::ExecLoadHeader(const std::string& FL, Progress* progress) {
    const std::string ext = UpperExtension(FL);
    if (ext == ".SDF") return ReadSDFParameters(FL, progress);
    if (ext == ".TSD") return ReadTSDParameters(FL);
    return false;
}

bool TSDFdata::LoadBlockData(int iBlock) {
    return UpperExtension(SDFfile) == ".TSD" ? LoadTSDData(iBlock) : LoadSDFData(iBlock);
}

// ---- SDF reading --------------------------------------------------------------------------------

// Samples live only in interval channels, and only inside bursts: without an interval channel
// or without a single burst a sample count has nothing behind it in the file, and the length
// check cannot vouch for it, so it would size the sample arrays and the table on its own.
bool TSDFdata::CountsBackedByBursts(long long nch, long long nch2, long long ns, long long iteration) {
    // For example, Nch = 0, Nch2 = 2 and NS = 5 fails, while Nch = 0, Nch2 = 2 and NS = 0 passes.
    return nch >= 0 && nch2 >= 0 && ns >= 0 && iteration >= 1 && nch + nch2 > 0 && (nch > 0 || ns == 0);
}

// Computes where the last burst ends. In the old layout each burst fills whole 256-byte records of
// 128 values, while the last burst needs only its own values. For example, 300 values give a
// stride of 768 bytes, so three bursts need DataOffset() + 2*768 + 600 bytes.
bool TSDFdata::CheckAgainstLength(long long size, bool oldLayout) {
    const long long values = static_cast<long long>(NS) * Nch + Nch2;
    const long long blockBytes = oldLayout ? ceilDiv(values, 128) * 256 : values * 2;
    const long long end = Iteration == 0 ? DataOffset()
                                         : DataOffset() + (Iteration - 1LL) * blockBytes + values * 2;
    return size >= end;
}

bool TSDFdata::ReadSDFParameters(const std::string& FL, Progress* progress) {
    File f = openFile(FL, "rb");
    if (!f) {
        error(series_text::kCannotOpen + FL);
        return false;
    }
    const long long size = fileSize(FL);
    unsigned char h[256];
    std::memset(h, 0, sizeof h);
    const std::size_t got = std::fread(h, 1, sizeof h, f.get());
    // The text part of the header runs to the first NUL within its first 210 bytes; the magic and
    // the version digit must lie inside it.
    const std::size_t textLen = std::find(h, h + std::min<std::size_t>(got, 210), 0) - h;
    const std::string_view head(reinterpret_cast<const char*>(h), textLen);
    if (!head.starts_with(kSdfMagic) || textLen < 41 || h[40] < '0' || h[40] > '9') {
        error(series_text::kFormatError);
        return false;
    }
    const int v = h[40] - '0';
    if (v < 1 || v > 4) {
        error(series_text::kUnknownVersion);
        return false;
    }
    // Declining the conversion returns false before any member is changed.
    if (v != 4 && ConvertOldFiles && !prompter().question(series_text::kOldFormat)) return false;
    if (got < 256) {
        error(series_text::kTruncated);
        return false;
    }
    isFileKind = flkdSDF;
    SDFfile = FL;
    OldLayout = false;
    Version = v;
    Comment = fieldText(h + 50, 160);
    Nch = getLE<std::int16_t>(h + 210);
    Nch2 = getLE<std::int16_t>(h + 212);
    NS = getLE<std::int32_t>(h + 214);
    DT = getLE<std::int32_t>(h + 218);
    // p tracks the moving offset, because version 1 has no unit bytes. From version 2 on, the
    // fields lie at 222 (unit), 223, 225, 229 (unit), 230 and 238, the same places SaveSDFHeader
    // writes them.
    std::size_t p = 222;
    if (v > 1) SampInterUnit = h[p++];
    Iteration = getLE<std::int16_t>(h + p);
    BurstInterval = getLE<std::int32_t>(h + p + 2);
    p += 6;
    if (v > 1) BurstInterUnit = h[p++];
    StartTime = getLE<double>(h + p);
    p += 8;
    AddrExt = 0;
    // Two spaces where the offset would start mean no extension; SaveSDFHeader pads unused header
    // bytes with spaces.
    if (v == 4 && !(h[p] == ' ' && h[p + 1] == ' ')) AddrExt = getLE<std::int64_t>(h + p);
    if (v == 1) {
        // Version 1 stores both intervals in milliseconds; each becomes its coarsest exact unit.
        MillisecondsToUnit(DT, DT, SampInterUnit);
        MillisecondsToUnit(BurstInterval, BurstInterval, BurstInterUnit);
    }

    if (!CountsBackedByBursts(Nch, Nch2, NS, Iteration)) {
        error(series_text::kBadCounts);
        return false;
    }
    if (Channels() > kMaxChannels) {
        error(series_text::kTooManyChannels);
        return false;
    }
    if (static_cast<long long>(NS) * Nch + Nch2 > kMaxBurstValues) {
        error(series_text::kBurstTooLarge);
        return false;
    }
    NRecPm = static_cast<std::uint32_t>(1 + ceilDiv(Channels(), 8));
    if (!CheckAgainstLength(size, v < 4)) {
        error(series_text::kTruncated);
        return false;
    }

    const auto n = static_cast<std::size_t>(Channels());
    // Channel records follow the 256-byte header, 32 bytes each: a 16-byte item, an 8-byte scale
    // text, then the float factors A and B.
    std::vector<unsigned char> rec(32 * n);
    if (!readAt(f.get(), 256, rec.data(), rec.size())) {
        error(series_text::kTruncated);
        return false;
    }
    ChItem.assign(n, {});
    ChScale.assign(n, {});
    A.assign(n, 0.0f);
    B.assign(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* r = rec.data() + 32 * i;
        ChItem[i] = fieldText(r, 16);
        ChScale[i] = fieldText(r + 16, 8);
        A[i] = getLE<float>(r + 24);
        B[i] = getLE<float>(r + 28);
    }
    // The offset is any 64-bit value the file holds: compared against what is left of the file,
    // never added to.
    if (AddrExt > 0 && size >= 2 && AddrExt <= size - 2) {
        unsigned char l[2];
        if (readAt(f.get(), AddrExt, l, 2)) {
            // The extension is a 16-bit length followed by that many bytes. The length is checked
            // against the bytes remaining after the prefix, and on any failure the 160-byte header
            // comment stays.
            const std::size_t L = getLE<std::uint16_t>(l);
            std::string ext(L, '\0');
            if (static_cast<long long>(L) <= size - 2 - AddrExt && (L == 0 || std::fread(ext.data(), 1, L, f.get()) == L))
                Comment = DecodeText(ext);
        }
    }
    // Runs only after version-1 intervals have been given units, since it compares intervals in
    // days.
    CorrectSingleBurst();
    // Closed before conversion, which reopens the file and replaces it.
    f.reset();
    // An old file is either converted now or marked OldLayout and read in place.
    if (v < 4) {
        if (ConvertOldFiles) {
            if (!ConvertOldSdf(v, progress)) return false;
        } else {
            OldLayout = true;
        }
    }
    ReserveMemArea();
    return true;
}

bool TSDFdata::LoadSDFData(int iBlock) {
    // Bursts count from 0 here, unlike the 1-based positions of BurstStart.
    if (iBlock < 0 || iBlock >= Iteration) {
        error(series_text::kNoSuchBurst);
        return false;
    }
    File f = openFile(SDFfile, "rb");
    if (!f) {
        error(series_text::kCannotOpen + SDFfile);
        return false;
    }
    // The buffers are resized when the channel counts have changed since the last reservation.
    if (DataInt.size() != static_cast<std::size_t>(Nch) || DataInt2.size() != static_cast<std::size_t>(Nch2))
        ReserveMemArea();
    std::vector<unsigned char> buf(LRecBlock);
    // An old file read as it is: bursts start at 256-byte records and mark a missing sample
    // with the old error value.
    const long long values = static_cast<long long>(NS) * Nch + Nch2;
    // For example, 300 values are 768 bytes apart in the old layout, but 600 bytes apart at
    // BurstOffset.
    const long long at = OldLayout ? DataOffset() + iBlock * (ceilDiv(values, 128) * 256) : BurstOffset(iBlock);
    if (!readAt(f.get(), at, buf.data(), buf.size())) {
        error(series_text::kTruncated);
        return false;
    }
    if (OldLayout)
        for (std::size_t i = 0; i + 1 < buf.size(); i += 2)
            if (getLE<std::int16_t>(buf.data() + i) == kOldErrorValue) putLE<std::int16_t>(buf.data() + i, kErrorValue);
    const unsigned char* p = buf.data();
    // Within a burst, samples are interleaved by row: NS rows of Nch values, followed by the Nch2
    // single values.
    for (std::int32_t s = 0; s < NS; ++s)
        for (int j = 0; j < Nch; ++j, p += 2) DataInt[static_cast<std::size_t>(j)][static_cast<std::size_t>(s)] = getLE<std::int16_t>(p);
    for (int j = 0; j < Nch2; ++j, p += 2) DataInt2[static_cast<std::size_t>(j)] = getLE<std::int16_t>(p);
    LoadedBurst = iBlock;
    return true;
}

// ---- SDF writing --------------------------------------------------------------------------------

namespace {

bool flushAndSync(std::FILE* f) { return std::fflush(f) == 0 && ::fsync(fileno(f)) == 0; }

}  // namespace

bool TSDFdata::SaveSDFHeader(const std::string& FL) {
    if (Channels() <= 0 || Channels() > kMaxChannels) return false;
    // An old-layout file cannot have its own header rewritten in the version-4 layout; writing the
    // header to another file is allowed.
    if (OldLayout && FL == SDFfile) return false;
    NRecPm = static_cast<std::uint32_t>(1 + ceilDiv(Channels(), 8));
    LRecBlock = static_cast<std::uint32_t>((static_cast<long long>(NS) * Nch + Nch2) * 2);
    const long long dataEnd = DataOffset() + static_cast<long long>(LRecBlock) * std::max<int>(0, Iteration);
    // A comment longer than 160 bytes is stored as an extension after the last burst; the header
    // field keeps only its first 160 bytes, cut at a character boundary.
    const bool extended = Comment.size() > 160;
    AddrExt = extended ? dataEnd : 0;

    // Every byte not written below stays a space, including the room between the version digit and
    // the comment.
    std::vector<unsigned char> h(static_cast<std::size_t>(DataOffset()), ' ');
    std::memcpy(h.data(), kSdfMagic, 40);
    h[40] = '4';
    putField(h.data() + 50, 160, Comment);
    putLE<std::int16_t>(h.data() + 210, Nch);
    putLE<std::int16_t>(h.data() + 212, Nch2);
    putLE<std::int32_t>(h.data() + 214, NS);
    putLE<std::int32_t>(h.data() + 218, DT);
    h[222] = SampInterUnit;
    putLE<std::int16_t>(h.data() + 223, Iteration);
    putLE<std::int32_t>(h.data() + 225, BurstInterval);
    h[229] = BurstInterUnit;
    putLE<double>(h.data() + 230, StartTime);
    putLE<std::int64_t>(h.data() + 238, AddrExt);
    for (int i = 0; i < Channels(); ++i) {
        unsigned char* r = h.data() + 256 + 32 * i;
        const auto k = static_cast<std::size_t>(i);
        putField(r, 16, k < ChItem.size() ? ChItem[k] : std::string());
        putField(r + 16, 8, k < ChScale.size() ? ChScale[k] : std::string());
        putLE<float>(r + 24, k < A.size() ? A[k] : 1.0f);
        putLE<float>(r + 28, k < B.size() ? B[k] : 0.0f);
    }
    std::string ext;
    if (extended) {
        // Capped at 65535 bytes so the length fits the 16-bit prefix, which is stored low byte
        // first.
        ext = Comment.substr(0, 65535);
        const auto L = static_cast<std::uint16_t>(ext.size());
        ext.insert(0, std::string{static_cast<char>(L & 0xFF), static_cast<char>(L >> 8)});
    }

    std::error_code ec;
    const bool exists = fs::exists(FL, ec);
    // An existing file is rewritten in a copy that replaces it only when complete.
    IgnoreFileSizeSignal();
    TFileReplacement replacement;
    if (exists) {
        if (!replacement.Begin(FL, nullptr)) return false;
        replacement.CloseFd();
    }
    const std::string target = exists ? replacement.TempPath() : FL;
    auto fail = [&] {
        replacement.Abandon();
        return false;
    };
    // The copy overwrites only the empty file just created for it.
    if (exists && !fs::copy_file(FL, target, fs::copy_options::overwrite_existing, ec)) return fail();
    File f = openFile(target, exists ? "r+b" : "wb");
    if (!f || !writeAt(f.get(), 0, h.data(), h.size())) return fail();
    // Cutting the copy at the end of the data removes any earlier extension, so a shorter or
    // dropped comment leaves no stale bytes.
    if (exists && fileSize(target) > dataEnd) {
        f.reset();
        fs::resize_file(target, static_cast<std::uintmax_t>(dataEnd), ec);
        if (ec) return fail();
        f = openFile(target, "r+b");
        if (!f) return fail();
    }
    if (extended && !writeAt(f.get(), dataEnd, ext.data(), ext.size())) return fail();
    // Data is synced to disk before Commit puts the copy in place of the original.
    if (!flushAndSync(f.get())) return fail();
    f.reset();
    if (exists && !replacement.Commit(nullptr)) return false;
    return true;
}

bool TSDFdata::WriteSDFData(const std::string& FL, int iBlock) {
    // Bursts count from 0, and the target file must already exist because it is opened with "r+b".
    // The burst is written in the interleaved order LoadSDFData reads; it is only flushed, not
    // synced.
    if (iBlock < 0 || DataInt.size() != static_cast<std::size_t>(Nch)) return false;
    if (OldLayout && FL == SDFfile) return false;
    IgnoreFileSizeSignal();
    std::vector<unsigned char> buf(LRecBlock);
    unsigned char* p = buf.data();
    for (std::int32_t s = 0; s < NS; ++s)
        for (int j = 0; j < Nch; ++j, p += 2) putLE<std::int16_t>(p, DataInt[static_cast<std::size_t>(j)][static_cast<std::size_t>(s)]);
    for (int j = 0; j < Nch2; ++j, p += 2) putLE<std::int16_t>(p, DataInt2[static_cast<std::size_t>(j)]);
    File f = openFile(FL, "r+b");
    return f && writeAt(f.get(), BurstOffset(iBlock), buf.data(), buf.size()) && std::fflush(f.get()) == 0;
}

bool TSDFdata::ConvertOldSdf(int version, Progress* progress) {
    (void)version;
    NullProgress none;
    Progress& pg = progress ? *progress : none;
    // The converted copy is written under a name no file had before and renamed over the old
    // file when complete; a failure removes only that copy.
    // The copy takes the old file's place, its mode and owner kept; through a symbolic link
    // the file it points to is converted.
    TFileReplacement replacement;
    if (!replacement.Begin(SDFfile, nullptr)) {
        error(series_text::kConvertFailed);
        return false;
    }
    replacement.CloseFd();
    const std::string tmp = replacement.TempPath();

    // Each old burst is read at its 256-byte-record stride, has its old error markers rewritten,
    // and is written at its version-4 offset.
    const long long values = static_cast<long long>(NS) * Nch + Nch2;
    const long long oldBlock = ceilDiv(values, 128) * 256;
    const long long oldStart = DataOffset();
    ReserveMemArea();
    // OldLayout is still false at this point, so SaveSDFHeader accepts the copy.
    if (!SaveSDFHeader(tmp)) {
        replacement.Abandon();
        error(series_text::kConvertFailed);
        return false;
    }
    File in = openFile(SDFfile, "rb");
    File out = openFile(tmp, "r+b");
    bool ok = in && out;
    pg.Reset(series_text::kConverting);
    std::vector<unsigned char> buf(static_cast<std::size_t>(values * 2));
    int k = 0;
    bool cancelled = false;
    for (; ok && k < Iteration; ++k) {
        pg.BarPosition(static_cast<int>(std::lround(100.0 * k / Iteration)));
        if (pg.isCancel()) {
            cancelled = true;
            break;
        }
        ok = readAt(in.get(), oldStart + k * oldBlock, buf.data(), buf.size());
        for (std::size_t i = 0; ok && i + 1 < buf.size(); i += 2)
            if (getLE<std::int16_t>(buf.data() + i) == kOldErrorValue) putLE<std::int16_t>(buf.data() + i, kErrorValue);
        ok = ok && writeAt(out.get(), BurstOffset(k), buf.data(), buf.size());
    }
    pg.Finish();
    // Success needs every burst copied, no cancellation and a synced copy before the copy replaces
    // the original.
    ok = ok && !cancelled && k == Iteration && flushAndSync(out.get());
    in.reset();
    out.reset();
    ok = ok && replacement.Commit(nullptr);
    if (!ok) {
        replacement.Abandon();
        if (!cancelled) error(series_text::kConvertFailed);
        return false;
    }
    // Only set after the commit; SDFfile keeps its path, which now holds the converted data.
    Version = 4;
    return true;
}

}  // namespace curvalon
