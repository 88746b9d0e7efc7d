// SDF files: header and bursts of version 4, the header rewritten in place, the long comment,
// conversion of versions 1 to 3 with progress and cancel, time stamps, the single-burst
// correction, and files whose header lies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unistd.h>

#include <filesystem>
#include <set>

#include "SourcesTestUtil.h"
#include "data/SdfFile.h"
#include "data/SeriesTexts.h"
#include "support/Progress.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

using testutil::ScratchDir;
using testutil::SdfBytes;
using testutil::SdfSpec;
using testutil::Slurp;
using testutil::Spit;
namespace fs = std::filesystem;
namespace st = series_text;

// Three channels and one burst channel; burst k holds 1000 k + 10 s + j for sample s and
// channel j, its burst channel -k.
SdfSpec ThreePlusOne(int version, int ns, int bursts) {
    SdfSpec sp;
    sp.version = version;
    sp.nch = 3;
    sp.nch2 = 1;
    sp.ns = ns;
    sp.iteration = static_cast<std::int16_t>(bursts);
    sp.channels = {{"温度", "℃", 0.5f, 1.0f}, {"Press", "kPa", 2, 0}, {"Flow", "L/min", 1, -3}, {"Batt", "V", 0.01f, 0}};
    for (int k = 0; k < bursts; ++k) {
        std::vector<std::int16_t> b;
        for (int s = 0; s < ns; ++s)
            for (int j = 0; j < 3; ++j) b.push_back(static_cast<std::int16_t>(1000 * k + 10 * s + j));
        b.push_back(static_cast<std::int16_t>(-k));
        sp.bursts.push_back(b);
    }
    return sp;
}

// The names in a folder.
std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

class SdfTest : public ::testing::Test {
protected:
    ScriptedPrompter prompts;
    ScopedPrompter scope{prompts};
    ScratchDir dir;
    TSDFdata sdf;
};

TEST(SdfLayout, RecordsBeforeTheDataAndBurstLength) {
    struct Case { int nch, nch2, ns; std::uint32_t nrec, lrec; };
    for (const Case c : {Case{8, 0, 10, 2, 160}, Case{7, 1, 10, 2, 142}, Case{9, 0, 10, 3, 180},
                         Case{3, 1, 100, 2, 602}, Case{1000, 0, 1, 126, 2000}}) {
        TSDFdata d;
        d.Nch = static_cast<std::int16_t>(c.nch);
        d.Nch2 = static_cast<std::int16_t>(c.nch2);
        d.NS = c.ns;
        d.ReserveMemArea();
        EXPECT_EQ(d.NRecPm, c.nrec) << c.nch << "+" << c.nch2;
        EXPECT_EQ(d.LRecBlock, c.lrec) << c.nch << "+" << c.nch2;
    }
    TSDFdata d;
    d.Nch = 3;
    d.Nch2 = 1;
    d.NS = 100;
    d.ReserveMemArea();
    EXPECT_EQ(d.BurstOffset(2), 2 * 256 + 1204);
}

TEST(SdfUnits, VersionOneMilliseconds) {
    struct Case { std::int32_t ms, value; int unit; };
    for (const Case c : {Case{1500, 1500, 1}, Case{3000, 3, 2}, Case{120000, 2, 3}, Case{7200000, 2, 4},
                         Case{172800000, 2, 5}, Case{90000, 90, 2}, Case{5400000, 90, 3}}) {
        std::int32_t v = 0;
        std::uint8_t u = 0;
        MillisecondsToUnit(c.ms, v, u);
        EXPECT_EQ(v, c.value) << c.ms;
        EXPECT_EQ(u, c.unit) << c.ms;
    }
}

TEST(SdfStamps, FormatAndParse) {
    // 45366 is 2024-03-15 in the spreadsheet day count that shares this epoch.
    EXPECT_EQ(FormatStamp(45366.0), "2024/03/15 00:00:00 000");
    EXPECT_EQ(FormatStamp(0.0), "1899/12/30 00:00:00 000");
    EXPECT_EQ(FormatStamp(45366.5 + 250.0 / 86400000), "2024/03/15 12:00:00 250");
    EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 3, 15, 0, 0, 0, 0), 45366.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 3, 1, 6, 0, 0, 0), 61.25);
    // 23:59:59.9996 rounds up into the next day.
    EXPECT_EQ(FormatStamp(45366.0 + (86400 - 0.0004) / 86400), "2024/03/16 00:00:00 000");
    EXPECT_EQ(FormatStamp(EncodeDateTime(2000, 2, 29, 23, 59, 58, 999)), "2000/02/29 23:59:58 999");

    EXPECT_DOUBLE_EQ(*ParseDateTime("2024/03/15 12:00:00"), 45366.5);
    EXPECT_DOUBLE_EQ(*ParseDateTime("2024/3/5 6:07"), EncodeDateTime(2024, 3, 5, 6, 7, 0, 0));
    EXPECT_DOUBLE_EQ(*ParseDateTime("2024-03-15"), 45366.0);
    for (const char* bad : {"", "comment", "2024/13/01", "2023/02/29", "2024/03/15 25:00:00", "12.5", "2024/03/15 x"})
        EXPECT_FALSE(ParseDateTime(bad)) << bad;

    const auto s = ParseStamp("2024/03/15 12:00:01 375");
    ASSERT_TRUE(s);
    EXPECT_EQ(FormatStamp(*s), "2024/03/15 12:00:01 375");
    EXPECT_EQ(FormatStamp(*ParseStamp("2024/03/15 12:00:01")), "2024/03/15 12:00:01 000");
    EXPECT_FALSE(ParseStamp("2024/03/15 12:00:01 abc"));
}

TEST(SdfCorrection, SingleBurstInterval) {
    struct Case {
        std::int32_t dt; int unit; std::int32_t ns; std::int16_t it; std::int32_t bi; int bunit;
        std::int32_t wantBi; int wantUnit;
    };
    for (const Case c : {
             // 1 s x 59 samples: 60 s, then exactly 1 min, 1/60 h stops.
             Case{1, 2, 59, 1, 0, 2, 1, 3},
             // 100 ms x 600: 60.1 s is not within 0.1 % of 60: unchanged.
             Case{100, 1, 600, 1, 5, 2, 5, 2},
             // 500 ms x 1199: 600 s, 10 min, then stop.
             Case{500, 1, 1199, 1, 0, 2, 10, 3},
             // The burst interval already covers the samples: unchanged.
             Case{1, 2, 59, 1, 2, 3, 2, 3},
             // More than one burst: never corrected.
             Case{1, 2, 59, 2, 0, 2, 0, 2},
         }) {
        TSDFdata d;
        d.DT = c.dt;
        d.SampInterUnit = static_cast<std::uint8_t>(c.unit);
        d.NS = c.ns;
        d.Iteration = c.it;
        d.BurstInterval = c.bi;
        d.BurstInterUnit = static_cast<std::uint8_t>(c.bunit);
        d.CorrectSingleBurst();
        EXPECT_EQ(d.BurstInterval, c.wantBi) << c.dt << " x " << c.ns;
        EXPECT_EQ(d.BurstInterUnit, c.wantUnit) << c.dt << " x " << c.ns;
    }
}

TEST_F(SdfTest, ReadsVersionFourHeaderAndEveryBurst) {
    auto sp = ThreePlusOne(4, 100, 3);
    sp.bursts[1][3 * 7 + 2] = kErrorValue;  // burst 1, sample 7, channel 2
    const std::string path = dir.file("a.sdf");
    Spit(path, SdfBytes(sp));
    ASSERT_TRUE(sdf.ExecLoadHeader(path));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(sdf.Version, 4);
    EXPECT_EQ(sdf.Comment, "test");
    EXPECT_EQ(sdf.Nch, 3);
    EXPECT_EQ(sdf.Nch2, 1);
    EXPECT_EQ(sdf.NS, 100);
    EXPECT_EQ(sdf.Iteration, 3);
    EXPECT_EQ(sdf.DT, 100);
    EXPECT_EQ(sdf.SampInterUnit, 1);
    EXPECT_EQ(sdf.BurstInterval, 10);
    EXPECT_EQ(sdf.BurstInterUnit, 2);
    EXPECT_DOUBLE_EQ(sdf.StartTime, 45366.5);
    EXPECT_EQ(sdf.ChItem, (std::vector<std::string>{"温度", "Press", "Flow", "Batt"}));
    EXPECT_EQ(sdf.ChScale, (std::vector<std::string>{"℃", "kPa", "L/min", "V"}));
    EXPECT_FLOAT_EQ(sdf.A[3], 0.01f);
    EXPECT_FLOAT_EQ(sdf.B[2], -3.0f);
    EXPECT_EQ(sdf.LRecBlock, 602u);
    for (int k : {2, 0, 1}) {
        ASSERT_TRUE(sdf.LoadBlockData(k));
        EXPECT_EQ(sdf.DataInt[0][0], 1000 * k);
        EXPECT_EQ(sdf.DataInt[2][99], 1000 * k + 990 + 2);
        EXPECT_EQ(sdf.DataInt2[0], -k);
    }
    EXPECT_EQ(sdf.DataInt[2][7], kErrorValue);
    EXPECT_EQ(sdf.ScaledText(2, sdf.DataInt[2][7]), "=");
    EXPECT_EQ(sdf.ScaledText(0, 1011), "506.5");  // 0.5 x 1011 + 1
    EXPECT_EQ(sdf.ScaledText(3, 100), "1");       // single-precision 0.01 shows as 1
    EXPECT_EQ(FormatStamp(sdf.PeriodEnd()), "2024/03/15 12:00:29 900");  // 2 x 10 s + 99 x 0.1 s

    EXPECT_FALSE(sdf.LoadBlockData(3));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kNoSuchBurst});
}

// A comment of 160 characters stays in the header; 161 go in full behind the bursts.
TEST_F(SdfTest, LongCommentBehindTheData) {
    const std::string path = dir.file("c.sdf");
    auto sp = ThreePlusOne(4, 10, 2);
    Spit(path, SdfBytes(sp));
    ASSERT_TRUE(sdf.ExecLoadHeader(path));
    const long long dataEnd = 2 * 256 + 2 * 62;
    for (std::size_t len : {160u, 161u, 400u}) {
        std::string c;
        for (std::size_t i = 0; i < len; ++i) c += static_cast<char>('a' + i % 26);
        sdf.Comment = c;
        ASSERT_TRUE(sdf.SaveSDFHeader(path));
        const std::string bytes = Slurp(path);
        EXPECT_EQ(bytes.substr(50, 160), c.substr(0, 160)) << len;
        if (len == 160) {
            EXPECT_EQ(static_cast<long long>(bytes.size()), dataEnd);
            EXPECT_EQ(sdf.AddrExt, 0);
        } else {
            EXPECT_EQ(sdf.AddrExt, dataEnd);
            EXPECT_EQ(static_cast<long long>(bytes.size()), dataEnd + 2 + static_cast<long long>(len)) << len;
        }
        TSDFdata again;
        ASSERT_TRUE(again.ExecLoadHeader(path));
        EXPECT_EQ(again.Comment, c) << len;
        ASSERT_TRUE(again.LoadBlockData(1));
        EXPECT_EQ(again.DataInt[1][9], 1000 + 91);
    }
    // Back to a short comment: the old extended comment is cut off.
    sdf.Comment = "short";
    ASSERT_TRUE(sdf.SaveSDFHeader(path));
    EXPECT_EQ(static_cast<long long>(Slurp(path).size()), dataEnd);
}

TEST_F(SdfTest, ExtendedCommentFromAnotherWriter) {
    auto sp = ThreePlusOne(4, 5, 1);
    sp.comment = std::string(160, 'x');
    sp.extComment = std::string(160, 'x') + "yz\rline two";
    const std::string path = dir.file("e.sdf");
    Spit(path, SdfBytes(sp));
    ASSERT_TRUE(sdf.ExecLoadHeader(path));
    EXPECT_EQ(sdf.Comment, sp.extComment);
}

// The header rewritten by the dialog: edits kept, bursts untouched, and the file intact when
// the rewrite cannot be done.
TEST_F(SdfTest, HeaderRewrittenInPlace) {
    const std::string path = dir.file("h.sdf");
    const auto sp = ThreePlusOne(4, 50, 4);
    Spit(path, SdfBytes(sp));
    ASSERT_TRUE(sdf.ExecLoadHeader(path));
    const std::string before = Slurp(path);
    sdf.Comment = "新しいメモ";
    sdf.StartTime = *ParseStamp("2023/01/02 03:04:05 678");
    sdf.ChItem[1] = "PressureSensorLongName";  // cut to 16 bytes
    sdf.ChScale[0] = "degC";
    sdf.A[2] = 0.25f;
    ASSERT_TRUE(sdf.SetIntervalText("2", 2));
    ASSERT_TRUE(sdf.SaveSDFHeader(path));
    const std::string after = Slurp(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(512), before.substr(512));
    TSDFdata again;
    ASSERT_TRUE(again.ExecLoadHeader(path));
    EXPECT_EQ(again.Comment, "新しいメモ");
    EXPECT_EQ(FormatStamp(again.StartTime), "2023/01/02 03:04:05 678");
    EXPECT_EQ(again.ChItem[1], "PressureSensorLo");
    EXPECT_EQ(again.ChScale[0], "degC");
    EXPECT_FLOAT_EQ(again.A[2], 0.25f);
    EXPECT_EQ(again.DT, 2);
    EXPECT_EQ(again.SampInterUnit, 2);
    ASSERT_TRUE(again.LoadBlockData(3));
    EXPECT_EQ(again.DataInt[0][49], 3000 + 490);

    // The copy gets a name of its own: files beside the target, whatever their names, are
    // neither overwritten nor removed, and nothing is left behind.
    const std::string mine = path + ".~hdr" + std::to_string(::getpid());
    Spit(mine, "the user's");
    const auto entries = FolderEntries(dir.file(""));
    sdf.Comment = "again";
    EXPECT_TRUE(sdf.SaveSDFHeader(path));
    EXPECT_EQ(Slurp(mine), "the user's");
    EXPECT_EQ(FolderEntries(dir.file("")), entries);
    EXPECT_TRUE(prompts.shown.empty());  // no message from SaveSDFHeader
}

TEST_F(SdfTest, IntervalFieldTakesIntegersOnly) {
    sdf.DT = 7;
    sdf.SampInterUnit = 1;
    for (const char* bad : {"1.5", "", "abc", "99999999999", "1e3"}) {
        prompts.clear();
        EXPECT_FALSE(sdf.SetIntervalText(bad, 3)) << bad;
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kIntervalNotInteger}) << bad;
        EXPECT_EQ(sdf.DT, 7);
        EXPECT_EQ(sdf.SampInterUnit, 1);
    }
    EXPECT_TRUE(sdf.SetIntervalText(" 250 ", 0));
    EXPECT_EQ(sdf.DT, 250);
    EXPECT_EQ(sdf.SampInterUnit, 0);
    EXPECT_DOUBLE_EQ(sdf.SamplingInterval(1), 0.25);
}

TEST_F(SdfTest, ConfirmHeaderAsksToSaveAChangedSdfHeader) {
    const std::string path = dir.file("q.sdf");
    Spit(path, SdfBytes(ThreePlusOne(4, 5, 1)));
    ASSERT_TRUE(sdf.ExecLoadHeader(path));
    sdf.Comment = "edited";
    prompts.answers = {false};
    ASSERT_TRUE(sdf.ConfirmHeader(true));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kSaveChangedHeader});
    TSDFdata again;
    ASSERT_TRUE(again.ExecLoadHeader(path));
    EXPECT_EQ(again.Comment, "test");
    prompts.answers = {true};
    ASSERT_TRUE(sdf.ConfirmHeader(true));
    ASSERT_TRUE(again.ExecLoadHeader(path));
    EXPECT_EQ(again.Comment, "edited");
    prompts.clear();
    ASSERT_TRUE(sdf.ConfirmHeader(false));
    EXPECT_TRUE(prompts.shown.empty());
}

// Versions 1 to 3: padded bursts and 32767 as the error value become a version-4 file with
// the same samples; the temporary file is gone afterwards.
TEST_F(SdfTest, OldVersionsConvertedToVersionFour) {
    for (int v : {1, 2, 3}) {
        auto sp = ThreePlusOne(v, 30, 5);  // 91 values: 182 bytes padded to 256
        sp.bursts[3][4] = kOldErrorValue;  // burst 3, sample 1, channel 1
        if (v == 1) {
            sp.dt = 120000;                // 2 min
            sp.burstInterval = 7200000;    // 2 hr
        }
        const std::string path = dir.file("old" + std::to_string(v) + ".SDF");
        Spit(path, SdfBytes(sp));
        prompts.clear();
        prompts.answers = {true};
        ScriptedProgress progress;
        TSDFdata d;
        ASSERT_TRUE(d.ExecLoadHeader(path, &progress)) << v;
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kOldFormat});
        EXPECT_EQ(progress.title, st::kConverting);
        EXPECT_EQ(progress.calls, 5);
        EXPECT_EQ(progress.last, 80);  // 100 x 4 / 5
        const std::string bytes = Slurp(path);
        EXPECT_EQ(bytes[40], '4');
        EXPECT_EQ(bytes.size(), 512u + 5 * 182);
        if (v == 1) {
            EXPECT_EQ(d.DT, 2);
            EXPECT_EQ(d.SampInterUnit, 3);
            EXPECT_EQ(d.BurstInterval, 2);
            EXPECT_EQ(d.BurstInterUnit, 4);
        } else {
            EXPECT_EQ(d.DT, 100);
            EXPECT_EQ(d.SampInterUnit, 1);
        }
        TSDFdata again;
        ASSERT_TRUE(again.ExecLoadHeader(path)) << v;
        EXPECT_EQ(again.Version, 4);
        EXPECT_EQ(again.ChItem[0], "温度");
        for (int k = 0; k < 5; ++k) {
            ASSERT_TRUE(again.LoadBlockData(k));
            EXPECT_EQ(again.DataInt[2][29], 1000 * k + 292) << v << " burst " << k;
            EXPECT_EQ(again.DataInt2[0], -k);
        }
        ASSERT_TRUE(again.LoadBlockData(3));
        EXPECT_EQ(again.DataInt[1][1], kErrorValue);
    }
}

// The converted file takes the old one's place as the user left it: its mode and group kept,
// and given through a symbolic link, the file the link points to is converted.
TEST_F(SdfTest, ConversionKeepsModeGroupAndLinks) {
    auto sp = ThreePlusOne(2, 30, 5);
    const std::string real = dir.file("real.SDF"), link = dir.file("link.SDF");
    Spit(real, SdfBytes(sp));
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(real.c_str(), 0, 65534), 0);
    }  // group nogroup
    std::filesystem::create_symlink(real, link);
    prompts.clear();
    prompts.answers = {true};
    TSDFdata d;
    ASSERT_TRUE(d.ExecLoadHeader(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Slurp(real)[40], '4');
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

TEST_F(SdfTest, OldVersionLeftAloneWhenDeclinedCancelledOrFailing) {
    const std::string path = dir.file("old.sdf");
    const std::string original = SdfBytes(ThreePlusOne(2, 30, 5));
    Spit(path, original);

    prompts.answers = {false};
    EXPECT_FALSE(sdf.ExecLoadHeader(path));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kOldFormat});
    EXPECT_EQ(Slurp(path), original);

    // Cancelled at the third burst: no message, the old file as it was, no temporary file.
    prompts.clear();
    prompts.answers = {true};
    ScriptedProgress progress;
    progress.cancelAt = 40;
    EXPECT_FALSE(sdf.ExecLoadHeader(path, &progress));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kOldFormat});
    EXPECT_EQ(progress.last, 40);
    EXPECT_EQ(Slurp(path), original);
    EXPECT_EQ(FolderEntries(dir.file("")), std::set<std::string>{"old.sdf"});

    // A file that happens to have the name conversions once used is the user's: a conversion
    // leaves it as it is.
    Spit(dir.file("Qr~temp1234!"), "keep me");
    prompts.clear();
    prompts.answers = {true};
    EXPECT_TRUE(sdf.ExecLoadHeader(path));
    EXPECT_EQ(Slurp(dir.file("Qr~temp1234!")), "keep me");
    EXPECT_EQ(FolderEntries(dir.file("")), (std::set<std::string>{"old.sdf", "Qr~temp1234!"}));
}

// Read without the question (as the command line does): the bursts come from the old layout
// with the old error value translated, and the file is not touched.
TEST_F(SdfTest, OldVersionReadAsItIsWhenNotConverting) {
    for (int v : {1, 2, 3}) {
        auto sp = ThreePlusOne(v, 30, 5);
        sp.bursts[3][4] = kOldErrorValue;
        const std::string path = dir.file("asis" + std::to_string(v) + ".sdf");
        const std::string original = SdfBytes(sp);
        Spit(path, original);
        prompts.clear();
        TSDFdata d;
        d.ConvertOldFiles = false;
        ASSERT_TRUE(d.ExecLoadHeader(path)) << v;
        EXPECT_TRUE(prompts.shown.empty()) << v;
        EXPECT_TRUE(d.OldLayout);
        for (int k = 0; k < 5; ++k) {
            ASSERT_TRUE(d.LoadBlockData(k)) << v << " burst " << k;
            EXPECT_EQ(d.DataInt[2][29], 1000 * k + 292) << v << " burst " << k;
            EXPECT_EQ(d.DataInt2[0], -k);
        }
        ASSERT_TRUE(d.LoadBlockData(3));
        EXPECT_EQ(d.DataInt[1][1], kErrorValue);
        // Nothing writes into the old file.
        EXPECT_FALSE(d.SaveSDFHeader(path));
        EXPECT_FALSE(d.WriteSDFData(path, 0));
        EXPECT_EQ(Slurp(path), original) << v;
    }
}

// Damaged and hostile files: one clear message each, nothing sized by the header.
TEST_F(SdfTest, BadFiles) {
    const std::string good = SdfBytes(ThreePlusOne(4, 100, 3));
    auto with = [&](std::size_t at, std::string_view bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    auto le16 = [](std::int16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    auto le32 = [](std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    struct Case { const char* name; std::string bytes; const char* message; };
    const Case cases[] = {
        {"empty", "", st::kFormatError},
        {"text file", "x,y\n1,2\n", st::kFormatError},
        {"wrong magic", with(0, "Standard Burst-Interval Data Fromat"), st::kFormatError},
        {"version not a digit", with(40, "x"), st::kFormatError},
        {"version 7", with(40, "7"), st::kUnknownVersion},
        {"header cut short", good.substr(0, 230), st::kTruncated},
        {"channel records cut", good.substr(0, 300), st::kTruncated},
        {"last burst cut", good.substr(0, good.size() - 1), st::kTruncated},
        {"samples lie", with(214, le32(2000000)), st::kTruncated},
        {"bursts lie", with(223, le16(30000)), st::kTruncated},
        {"huge burst", with(214, le32(2000000000)), st::kBurstTooLarge},
        {"negative samples", with(214, le32(-5)), st::kBadCounts},
        {"negative channels", with(210, le16(-3)), st::kBadCounts},
        {"no channels", with(210, le16(0)).replace(212, 2, le16(0)), st::kBadCounts},
        {"no bursts", with(223, le16(0)), st::kBadCounts},
        {"1001 channels", with(210, le16(1001)), st::kTooManyChannels},
        {"30000 channels", with(210, le16(30000)), st::kTooManyChannels},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("bad.sdf");
        Spit(path, c.bytes);
        prompts.clear();
        TSDFdata d;
        EXPECT_FALSE(d.ExecLoadHeader(path)) << c.name;
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{c.message}) << c.name;
    }
    prompts.clear();
    TSDFdata d;
    EXPECT_FALSE(d.ExecLoadHeader(dir.file("missing.sdf")));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kCannotOpen + dir.file("missing.sdf")});

    // The file shrinks after its header was read.
    const std::string path = dir.file("shrinks.sdf");
    Spit(path, good);
    ASSERT_TRUE(d.ExecLoadHeader(path));
    Spit(path, good.substr(0, 512 + 602 + 100));
    prompts.clear();
    EXPECT_TRUE(d.LoadBlockData(0));
    EXPECT_FALSE(d.LoadBlockData(1));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kTruncated});
}

}  // namespace
}  // namespace curvalon
