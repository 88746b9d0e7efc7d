// Time-series text files: the header into the same record as an SDF header, the samples of one
// burst scaled back to 16-bit raw values.
#include <cmath>
#include <filesystem>

#include "data/CellText.h"
#include "data/CsvFile.h"
#include "data/SdfFile.h"
#include "data/SeriesTexts.h"
#include "support/Prompter.h"
#include "support/TextFile.h"

namespace curvalon {

namespace {

// Caps the items splitItems makes, so a line of many commas costs at most 1000 views.
constexpr std::size_t kMaxItems = 1000;

// Items of a list line: split at ",", at most 1000 items, the rest of the line in the last.
std::vector<std::string_view> splitItems(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = line.find(',', start);
        // Once 999 items are taken, the rest of the line becomes the last item, commas included; a
        // line of 1005 items gives 999 single items and a 1000th holding the last six joined by
        // commas.
        if (p == std::string_view::npos || out.size() + 1 == kMaxItems) {
            out.push_back(line.substr(start));
            return out;
        }
        out.push_back(line.substr(start, p - start));
        start = p + 1;
    }
}

// Strips at most one single quote at each end, each end on its own, so "'abc" gives "abc" and a
// lone "'" gives an empty string.
std::string unquote(std::string_view s) {
    if (!s.empty() && s.front() == '\'') s.remove_prefix(1);
    if (!s.empty() && s.back() == '\'') s.remove_suffix(1);
    return std::string(s);
}

// Each failure this file reports goes through here as an error message; the caller then returns
// false.
void error(const std::string& text) { prompter().message(MsgKind::Error, text); }

// A value with a fraction, such as 3.5, is refused as kNotANumber. The bounds are compared as
// doubles before the cast, so the cast only sees values inside lo .. hi.
bool toInt(std::string_view t, long long lo, long long hi, long long& out) {
    const auto v = ParseCellNumber(t);
    if (!v || *v != std::floor(*v)) {
        error(series_text::kNotANumber + std::string(TrimView(t)));
        return false;
    }
    // A whole number the header field cannot hold is not a conversion failure.
    if (*v < static_cast<double>(lo) || *v > static_cast<double>(hi)) {
        error(series_text::kCountOutOfRange + std::string(TrimView(t)));
        return false;
    }
    out = static_cast<long long>(*v);
    return true;
}

// Fills exactly n values. A line with fewer items passes an empty view for each missing one, so
// ParseCellNumber decides whether a short line fails. Items beyond n are ignored.
bool toFloats(const std::vector<std::string_view>& items, int n, std::vector<float>& out) {
    out.assign(static_cast<std::size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        const std::string_view t = static_cast<std::size_t>(i) < items.size() ? items[static_cast<std::size_t>(i)] : std::string_view{};
        const auto v = ParseCellNumber(t);
        if (!v) {
            error(series_text::kNotANumber + std::string(TrimView(t)));
            return false;
        }
        out[static_cast<std::size_t>(i)] = static_cast<float>(*v);
    }
    return true;
}

// An interval line: the integer before the first space and the first unit whose name occurs.
bool intervalLine(const std::string& line, std::int32_t& value, std::uint8_t& unit) {
    // The number is the text before the first space, or the whole line when it has no space. The
    // unit is the first table entry whose name occurs anywhere in the line, so table order decides
    // between names that contain one another; it stays kUnknownUnit when none occurs.
    long long v = 0;
    if (!toInt(std::string_view(line).substr(0, line.find(' ')), -2147483648LL, 2147483647LL, v)) return false;
    value = static_cast<std::int32_t>(v);
    unit = kUnknownUnit;
    for (int u = 0; u < kNumTimeUnits; ++u)
        if (line.find(kTimeUnits[static_cast<std::size_t>(u)].item) != std::string::npos) {
            unit = static_cast<std::uint8_t>(u);
            break;
        }
    return true;
}

// LoadTSDData needs the first line to equal one of these exactly, a stricter test than the header
// read applies to that line.
const std::string kV1Heading = std::string(kTsdMagic) + "1";
const std::string kV2Heading = std::string(kTsdMagic) + "2";

}  // namespace

// Header lines come in a fixed order: the heading with the version, the comment, the start date,
// then the interval and count lines (more of them in version 2), then the samples per burst, the A
// and B scale lines, the names and the units.
bool TSDFdata::ReadTSDParameters(const std::string& FL) {
    TextLineReader in(TextLineReader::kDefaultMaxLineBytes, TextChunkFor(FL));
    std::string err;
    if (!in.open(FL, &err)) {
        error(series_text::kCannotOpen + FL);
        return false;
    }
    std::string line;
    // Every header line after the first must exist; running out is reported as truncation, while a
    // missing first line is a format error.
    auto next = [&]() {
        if (in.readLine(line)) return true;
        error(series_text::kTruncated);
        return false;
    };
    if (!in.readLine(line) || line.find(kTsdMagic) == std::string::npos) {
        error(series_text::kFormatError);
        return false;
    }
    // The version is the single digit at index 33; a shorter line or a non-digit gives -1, and any
    // digit but 1 or 2 is refused below.
    const int v = line.size() > 33 && line[33] >= '0' && line[33] <= '9' ? line[33] - '0' : -1;
    if (v != 1 && v != 2) {
        error(series_text::kFormatError);
        return false;
    }
    if (!next()) return false;
    std::string comment = unquote(line);
    // The comment runs from the second line up to the first line ParseDateTime accepts, which
    // becomes StartTime. Lines in between are joined with '\r', and only the first is unquoted. A
    // file with no date line fails as truncated.
    for (;;) {
        if (!next()) return false;
        if (auto t = ParseDateTime(line)) {
            StartTime = *t;
            break;
        }
        comment += '\r';
        comment += line;
    }
    long long n = 0;
    int nch = 0, nch2 = 0;
    // Version 1 has only the sampling interval, as a bare integer, and exactly one burst; its
    // channel count comes from the A line.
    if (v == 1) {
        if (!next() || !toInt(line, -2147483648LL, 2147483647LL, n)) return false;
        DT = static_cast<std::int32_t>(n);
        SampInterUnit = 1;
        Iteration = 1;
        BurstInterval = 0;
        BurstInterUnit = 2;
    } else {
        if (!next() || !intervalLine(line, DT, SampInterUnit)) return false;
        if (!next() || !toInt(line, 0, 32767, n)) return false;
        Iteration = static_cast<std::int16_t>(n);
        if (!next() || !intervalLine(line, BurstInterval, BurstInterUnit)) return false;
        if (!next()) return false;
        // The count line holds the channel count and the second-channel count; a missing second
        // item is passed to toInt as an empty text.
        const auto counts = splitItems(line);
        long long a = 0, b = 0;
        if (!toInt(counts[0], 0, 32767, a) || !toInt(counts.size() > 1 ? counts[1] : std::string_view{}, 0, 32767, b))
            return false;
        nch = static_cast<int>(a);
        nch2 = static_cast<int>(b);
    }
    if (!next() || !toInt(line, 0, 2147483647LL, n)) return false;
    const auto ns = static_cast<std::int32_t>(n);
    if (!next()) return false;
    const auto aLine = splitItems(line);
    // When both counts are zero (always so in version 1), the number of items on the A line sets
    // the channel count; "1.0,0.5,2" gives three channels.
    if (nch == 0 && nch2 == 0) nch = static_cast<int>(aLine.size());
    if (nch + nch2 > kMaxChannels) {
        error(series_text::kTooManyChannels);
        return false;
    }
    // The same counts an SDF header must have, so that the record saved as SDF reads back.
    if (!CountsBackedByBursts(nch, nch2, ns, Iteration)) {
        error(series_text::kBadCounts);
        return false;
    }
    const int chs = nch + nch2;
    std::vector<float> a, b;
    // The A line was split before the counts were known; A and B each need one value per channel
    // of both kinds.
    if (!toFloats(aLine, chs, a)) return false;
    if (!next() || !toFloats(splitItems(line), chs, b)) return false;
    if (!next()) return false;
    const auto names = splitItems(line);
    std::vector<std::string> items(static_cast<std::size_t>(chs)), units(static_cast<std::size_t>(chs));
    // Missing names or units stay empty strings, and extra ones are dropped; the same holds for
    // units below.
    for (int i = 0; i < chs && static_cast<std::size_t>(i) < names.size(); ++i) items[static_cast<std::size_t>(i)] = unquote(names[static_cast<std::size_t>(i)]);
    if (!next()) return false;
    const auto us = splitItems(line);
    for (int i = 0; i < chs && static_cast<std::size_t>(i) < us.size(); ++i) units[static_cast<std::size_t>(i)] = unquote(us[static_cast<std::size_t>(i)]);

    // Every sample needs a line: a count beyond the file's size is a lie, not a reason to
    // reserve memory.
    std::error_code ec;
    const auto size = static_cast<long long>(std::filesystem::file_size(FL, ec));
    // A file size that cannot be read counts as truncation too.
    if (ec || ns > size) {
        error(series_text::kTruncated);
        return false;
    }
    // The product is formed in long long, so a sample count near the 32-bit limit cannot overflow
    // before the comparison; 100000 samples of 20 channels plus 2 second channels give 2000002
    // values.
    if (static_cast<long long>(ns) * nch + nch2 > kMaxBurstValues) {
        error(series_text::kBurstTooLarge);
        return false;
    }
    // Every check is done above this line, so the assignments below happen only for a header that
    // passed them all.
    isFileKind = flkdTSD;
    SDFfile = FL;
    OldLayout = false;
    Version = v;
    Comment = std::move(comment);
    Nch = static_cast<std::int16_t>(nch);
    Nch2 = static_cast<std::int16_t>(nch2);
    NS = ns;
    AddrExt = 0;
    A = std::move(a);
    B = std::move(b);
    ChItem = std::move(items);
    ChScale = std::move(units);
    // The lines read so far, so that LoadTSDData can skip exactly the header however many lines
    // the comment took.
    TsdHeaderLines = static_cast<long long>(in.lineCount());
    CorrectSingleBurst();
    // The sample arrays are sized when a burst has been read: only lines that exist count.
    DataInt.clear();
    DataInt2.clear();
    // Two bytes per raw value: NS values for each channel plus one per second channel; NS 100, Nch
    // 3, Nch2 2 give (300 + 2) * 2 = 604.
    LRecBlock = static_cast<std::uint32_t>((static_cast<long long>(NS) * Nch + Nch2) * 2);
    // Channels rounded up to groups of eight, plus one; if Channels() returns 9, this gives 1 + 2
    // = 3.
    NRecPm = static_cast<std::uint32_t>(1 + (Channels() + 7) / 8);
    // -1 marks that no burst is held in DataInt yet.
    LoadedBurst = -1;
    return true;
}

// Reopens the file on every call and relies on the header fields set by ReadTSDParameters; the
// burst's arrays are replaced only after the whole burst has converted.
bool TSDFdata::LoadTSDData(int iBlock) {
    if (iBlock < 0 || iBlock >= Iteration) {
        error(series_text::kNoSuchBurst);
        return false;
    }
    TextLineReader in(TextLineReader::kDefaultMaxLineBytes, TextChunkFor(SDFfile));
    std::string err;
    if (!in.open(SDFfile, &err)) {
        error(series_text::kCannotOpen + SDFfile);
        return false;
    }
    // Lines of one burst: NS sample lines, plus one line of second-channel values when there are
    // any; in version 2 each burst also has a heading line, hence L + 1 below.
    const long long L = NS + (Nch2 > 0 ? 1 : 0);
    std::string line;
    if (!in.readLine(line)) {
        error(series_text::kNoData);
        return false;
    }
    // The header's own line count (a comment may take several lines).
    auto skip = [&](long long n) {
        for (long long i = 0; i < n; ++i)
            if (!in.readLine(line)) return false;
        return true;
    };
    if (line == kV1Heading) {
        // Iteration is 1 in version 1, so iBlock is 0 here; the first line is already read, hence
        // the - 1.
        if (!skip(TsdHeaderLines - 1)) {
            error(series_text::kNoData);
            return false;
        }
    } else if (line == kV2Heading) {
        // Skips the header and iBlock earlier bursts of L + 1 lines each, then reads this burst's
        // heading; a 10-line header, NS 100, a second-channel line and iBlock 2 skip 9 + 2 * 102 =
        // 213 lines.
        if (!skip(TsdHeaderLines - 1 + static_cast<long long>(iBlock) * (L + 1)) || !in.readLine(line)) {
            error(series_text::kNoData);
            return false;
        }
        // The heading must be "No." with the 1-based burst number, so burst 2 expects "No.3"; a
        // skip that landed elsewhere is caught here.
        if (std::string(TrimView(line)) != "No." + std::to_string(iBlock + 1)) {
            error(series_text::kBlockBroken);
            return false;
        }
    } else {
        error(series_text::kNoData);
        return false;
    }
    // The samples are converted line by line as they are read: holding the lines first would
    // cost a string per sample line, many times the 2 bytes per value the burst needs.
    std::vector<std::vector<std::int16_t>> data(static_cast<std::size_t>(Nch), std::vector<std::int16_t>(static_cast<std::size_t>(NS), kErrorValue));
    // Every value starts as the error value, so items missing from a short line stay errors.
    std::vector<std::int16_t> data2(static_cast<std::size_t>(Nch2), kErrorValue);

    // These make the out-of-range question appear at most once per call: after yes, later
    // out-of-range values become errors without asking; after no, the load ends.
    bool asked = false, toError = false;
    auto raw = [&](std::string_view text, int ch, std::int16_t& out) {
        const std::string_view t = TrimView(text);
        if (t.empty() || t == "=") {
            out = kErrorValue;
            return true;
        }
        const auto x = ParseCellNumber(t);
        if (!x) {
            error(series_text::kNotANumber + std::string(t));
            return false;
        }
        // Undoes the channel's scale, value = raw * A + B; A 0.1, B 5 and text 7.5 give (7.5 - 5)
        // / 0.1 = 25.
        const double v = (*x - B[static_cast<std::size_t>(ch)]) / A[static_cast<std::size_t>(ch)];
        // -32768 is the error value, so a sample must round into -32767 .. 32767.
        if (std::fabs(v) < 32768) {
            // The fabs test also sends NaN to the out-of-range path, since any comparison with NaN
            // is false. Under the default rounding mode, 32767.5 rounds to even 32768 and is
            // refused.
            const double r = std::nearbyint(v);
            if (r >= -32767 && r <= 32767) {
                out = static_cast<std::int16_t>(r);
                return true;
            }
        }
        if (!toError) {
            if (asked) return false;
            asked = true;
            if (!prompter().question(series_text::kOutOfRange)) return false;
            toError = true;
        }
        out = kErrorValue;
        return true;
    };
    // Items past Nch on a sample line are ignored; a missing line ends the load as short data.
    for (std::int32_t s = 0; s < NS; ++s) {
        if (!in.readLine(line)) {
            error(series_text::kShortData);
            return false;
        }
        const auto items = splitItems(line);
        for (int j = 0; j < Nch; ++j) {
            std::int16_t r = kErrorValue;
            if (static_cast<std::size_t>(j) < items.size() && !raw(items[static_cast<std::size_t>(j)], j, r)) return false;
            data[static_cast<std::size_t>(j)][static_cast<std::size_t>(s)] = r;
        }
    }
    if (Nch2 > 0) {
        if (!in.readLine(line)) {
            error(series_text::kShortData);
            return false;
        }
        const auto items = splitItems(line);
        for (int j = 0; j < Nch2; ++j) {
            std::int16_t r = kErrorValue;
            // Second channels use the scale entries after the first Nch in A and B.
            if (static_cast<std::size_t>(j) < items.size() && !raw(items[static_cast<std::size_t>(j)], Nch + j, r)) return false;
            data2[static_cast<std::size_t>(j)] = r;
        }
    }
    // Swapped in only after both parts have converted, so any failure above leaves the previous
    // burst and LoadedBurst as they were.
    DataInt = std::move(data);
    DataInt2 = std::move(data2);
    LoadedBurst = iBlock;
    return true;
}

}  // namespace curvalon
