#pragma once
// Time-series files: the header record shared by SDF (binary, burst-interval format) and TSD
// (its text form), the samples of one burst as 16-bit raw values, reading and writing SDF
// headers and bursts, the conversion of the old SDF versions 1 to 3 to version 4, and the time
// stamps the tables show.
//
// A header is never trusted beyond the file: counts are checked against the file's length (SDF)
// or against the lines actually present (TSD) before anything is sized by them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace curvalon {

class Progress;

struct TTimeUnit {
    const char* item;
    const char* SIUnit;
    double factor;  // seconds
    double days;
};

inline constexpr int kNumTimeUnits = 9;
inline constexpr std::array<TTimeUnit, kNumTimeUnits> kTimeUnits{{
    {"usec", "μs", 1e-6, 1e-6 / 86400},
    {"msec", "ms", 0.001, 0.001 / 86400},
    {"sec", "s", 1, 1.0 / 86400},
    {"min", "min", 60, 60.0 / 86400},
    {"hr", "h", 3600, 3600.0 / 86400},
    {"days", "d", 86400, 1},
    {"wk", "", 604800, 7},
    {"mo", "", 2592000, 30},
    {"yr", "y", 31536000, 365},
}};
// A unit number outside the table (a TSD interval line naming no known unit gives 10) counts
// as seconds in time arithmetic and has an empty name.
inline constexpr int kUnknownUnit = 10;
double UnitFactor(int unit);
double UnitDays(int unit);
const char* UnitItem(int unit);

inline constexpr std::int16_t kErrorValue = -32768;     // missing sample, version 4 and TSD
inline constexpr std::int16_t kOldErrorValue = 32767;   // missing sample, versions 1 to 3
inline constexpr int kMaxChannels = 1000;               // Nch + Nch2
inline constexpr long long kTableSampleLimit = 5000;    // samples shown when left in the file
// One burst is held in memory: refuse bursts of more raw values than this.
inline constexpr long long kMaxBurstValues = 1LL << 27;
inline constexpr const char* kSdfMagic = "Standard Burst-Interval Data Format Ver.";
inline constexpr const char* kTsdMagic = "Time Series Data Text Format Ver.";

enum TSeriesKind { flkdSDF, flkdTSD };

// The header record and the loaded burst.
class TSDFdata {
public:
    std::string SDFfile;
    TSeriesKind isFileKind = flkdSDF;
    int Version = 4;  // of the file as read (SDF 1 .. 4, TSD 1 .. 2)
    // What reading an SDF file of versions 1 to 3 does: true asks the old-format question and
    // on Yes converts the file in place (the window); false reads its bursts where they are,
    // in the old layout, and leaves the file as it is (the command line).
    bool ConvertOldFiles = true;
    // The file read is an old one read as it is: bursts in 256-byte records, the old missing
    // value. Such a file is never written to.
    bool OldLayout = false;

    std::string Comment;
    std::int16_t Nch = 0;
    std::int16_t Nch2 = 0;
    std::int32_t NS = 0;
    std::int32_t DT = 0;
    std::uint8_t SampInterUnit = 2;
    std::int16_t Iteration = 0;
    std::int32_t BurstInterval = 0;
    std::uint8_t BurstInterUnit = 2;
    double StartTime = 0;  // days since 1899-12-30
    std::int64_t AddrExt = 0;
    // Channel i (interval channels first, then burst channels), i < Nch + Nch2.
    std::vector<std::string> ChItem, ChScale;
    std::vector<float> A, B;

    // DataInt[j][s]: raw sample s of interval channel j; DataInt2[j]: burst channel j.
    std::vector<std::vector<std::int16_t>> DataInt;
    std::vector<std::int16_t> DataInt2;
    int LoadedBurst = -1;

    std::uint32_t LRecBlock = 0;
    std::uint32_t NRecPm = 0;

    // TSD: lines before the first data line (the heading, a comment of any number of lines and
    // the rest of the header), counted while the header is read.
    long long TsdHeaderLines = 0;

    int Channels() const { return Nch + Nch2; }

    // By the extension: .SDF reads an SDF header, .TSD a TSD header; another extension keeps
    // the previous kind and fails. Shows the reason of a failure.
    bool ExecLoadHeader(const std::string& FL, Progress* progress = nullptr);
    bool ReadSDFParameters(const std::string& FL, Progress* progress = nullptr);
    bool ReadTSDParameters(const std::string& FL);

    // Burst iBlock (0-based) into DataInt / DataInt2, by the kind of SDFfile.
    bool LoadBlockData(int iBlock);
    bool LoadSDFData(int iBlock);
    bool LoadTSDData(int iBlock);

    // Writes the header as version 4 into FL: an existing file keeps its bursts (the new header
    // is written into a copy that then replaces the file); a new file is created. False
    // without a message on any failure; the file is then as it was.
    bool SaveSDFHeader(const std::string& FL);
    // Writes the loaded burst as burst iBlock of the version-4 file FL (its header written
    // already).
    bool WriteSDFData(const std::string& FL, int iBlock);

    // Sizes DataInt / DataInt2 and computes LRecBlock, NRecPm.
    void ReserveMemArea();
    // Where the bursts of a version-4 file start, and where burst k starts.
    long long DataOffset() const { return static_cast<long long>(NRecPm) * 256; }
    long long BurstOffset(int k) const { return DataOffset() + static_cast<long long>(k) * LRecBlock; }

    // The sampling interval in another unit.
    double SamplingInterval(int unit) const;
    // The single-burst correction: a one-burst file whose samples last longer than its burst
    // interval gets a burst interval of NS + 1 samples in the largest unit that expresses it
    // within 0.1 %.
    void CorrectSingleBurst();

    // Time of burst `position` (1-based) and of a sample in it.
    double BurstStart(int position) const;
    double SampleTime(int position, long long row) const;
    // End of the measuring period: the last sample of the last burst.
    double PeriodEnd() const;

    // The physical value of a raw sample of channel ch, or nullopt for the error value.
    std::optional<double> Scaled(int ch, std::int16_t raw) const;
    // Its text in a table: "=" or the value in general format, 7 significant digits.
    std::string ScaledText(int ch, std::int16_t raw) const;

    // The header dialog's interval field: an integer becomes DT in the chosen unit; anything
    // else shows the message and is not taken.
    bool SetIntervalText(const std::string& text, int unit);
    // "読込み" in the header dialog: loads burst 0; when the header was changed, asks whether
    // to save it (SDF) or says that it cannot be saved (TSD). False when burst 0 did not load.
    bool ConfirmHeader(bool isChanged);

    // Counts a header may have, SDF and TSD alike: channels of both kinds not negative and not
    // all absent, samples only with interval channels, at least one burst.
    static bool CountsBackedByBursts(long long nch, long long nch2, long long ns, long long iteration);

private:
    bool ConvertOldSdf(int version, Progress* progress);
    bool CheckAgainstLength(long long fileSize, bool oldLayout);
};

// A version-1 interval in milliseconds as a whole number of the largest unit that holds it.
void MillisecondsToUnit(std::int32_t ms, std::int32_t& value, std::uint8_t& unit);

// "yyyy/mm/dd hh:nn:ss zzz".
std::string FormatStamp(double dateTime);
// "yyyy/mm/dd hh:nn:ss" (seconds optional, or a date alone); nullopt when it is not one.
std::optional<double> ParseDateTime(std::string_view text);
// The header dialog's start-time field: the first 19 characters as date and time, characters
// 21 .. 23 as milliseconds (0 when the text is shorter than 23 characters).
std::optional<double> ParseStamp(std::string_view text);
// Days since 1899-12-30 of a civil date and time.
double EncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms);

}  // namespace curvalon
