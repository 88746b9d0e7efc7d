// TSD text files: both versions, every message, the scaling to raw values with the
// out-of-range question, missing samples.
#include <gtest/gtest.h>

#include "SourcesTestUtil.h"
#include "data/SdfFile.h"
#include "data/SeriesTexts.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

using testutil::ScratchDir;
using testutil::Spit;
namespace st = series_text;

// Version 2, NS = 3, Nch = 2, Nch2 = 0, two bursts: the heading "No.2" is line 17.
const char* kTwoBursts =
    "Time Series Data Text Format Ver.2\r\n"
    "'Tank test'\r\n"
    "2024/03/15 12:00:00\r\n"
    "100 msec\r\n"
    "2\r\n"
    "1 min\r\n"
    "2,0\r\n"
    "3\r\n"
    "0.01,0.5\r\n"
    "0,10\r\n"
    "'Level',Temp\r\n"
    "'m',℃\r\n"
    "No.1\r\n"
    "1.0,10\r\n"
    "1.5,=\r\n"
    "-2,11\r\n"
    "No.2\r\n"
    "0.25,,\r\n"
    "3\r\n"
    "0.004,12.25\r\n";

// Every test's messages go to prompts; write() defaults to one file name, so a later write
// replaces the earlier file.
class TsdTest : public ::testing::Test {
protected:
    ScriptedPrompter prompts;
    ScopedPrompter scope{prompts};
    ScratchDir dir;
    TSDFdata sdf;

    std::string write(const std::string& text, const char* name = "t.tsd") {
        const std::string p = dir.file(name);
        Spit(p, text);
        return p;
    }
};

TEST_F(TsdTest, VersionTwoHeaderAndBursts) {
    // This reads the header only; samples are read later, one burst at a time.
    ASSERT_TRUE(sdf.ExecLoadHeader(write(kTwoBursts)));
    EXPECT_EQ(sdf.isFileKind, flkdTSD);
    // Quotes around a text field are removed, here and in the item names.
    EXPECT_EQ(sdf.Comment, "Tank test");
    EXPECT_EQ(FormatStamp(sdf.StartTime), "2024/03/15 12:00:00 000");
    EXPECT_EQ(sdf.DT, 100);
    // The unit codes match IntervalLineUnit: 1 is msec and 3 is min.
    EXPECT_EQ(sdf.SampInterUnit, 1);
    EXPECT_EQ(sdf.Iteration, 2);
    EXPECT_EQ(sdf.BurstInterval, 1);
    EXPECT_EQ(sdf.BurstInterUnit, 3);
    EXPECT_EQ(sdf.Nch, 2);
    EXPECT_EQ(sdf.Nch2, 0);
    EXPECT_EQ(sdf.NS, 3);
    EXPECT_EQ(sdf.ChItem, (std::vector<std::string>{"Level", "Temp"}));
    EXPECT_EQ(sdf.ChScale, (std::vector<std::string>{"m", "℃"}));
    // Twelve lines come before the first burst heading: version, comment, start, sampling
    // interval, burst count, burst interval, channel counts, sample count, scales, offsets, items
    // and units.
    EXPECT_EQ(sdf.TsdHeaderLines, 12);

    // Each value becomes raw = (value − offset) / scale, rounded.
    ASSERT_TRUE(sdf.LoadBlockData(0));
    // 1.0 / 0.01 = 100; (10 - 10) / 0.5 = 0; "=" missing; (11 - 10) / 0.5 = 2.
    EXPECT_EQ(sdf.DataInt[0], (std::vector<std::int16_t>{100, 150, -200}));
    EXPECT_EQ(sdf.DataInt[1], (std::vector<std::int16_t>{0, kErrorValue, 2}));
    // The reverse direction: raw 100 × 0.01 = 1, printed as "1".
    EXPECT_EQ(sdf.ScaledText(0, 100), "1");
    ASSERT_TRUE(sdf.LoadBlockData(1));
    // An empty value and a line with fewer values than channels: missing samples. 0.004 / 0.01
    // = 0.4 rounds to 0; 12.25 -> 4.5 rounds to the even 4.
    EXPECT_EQ(sdf.DataInt[0], (std::vector<std::int16_t>{25, 300, 0}));
    EXPECT_EQ(sdf.DataInt[1], (std::vector<std::int16_t>{kErrorValue, kErrorValue, 4}));
    // Missing samples raise no question.
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(TsdTest, BurstChannelsAndMultiLineComment) {
    const std::string text =
        "Time Series Data Text Format Ver.2\n"
        "first line\n"
        "second line\n"
        "2024/01/01 00:00:00\n"
        "1 sec\n"
        "1\n"
        "0 sec\n"
        "1,2\n"
        "2\n"
        "1,0.1,1\n"
        "0,0,0\n"
        "x,b1,b2\n"
        "u,v1,v2\n"
        "No.1\n"
        "5\n"
        "6\n"
        "1.2,=\n";
    // The second count on the channel line gives two burst channels, each with one value per burst
    // on the line after the samples.
    ASSERT_TRUE(sdf.ExecLoadHeader(write(text)));
    // Every comment line before the start time is kept, joined by a carriage return, and each one
    // adds a header line.
    EXPECT_EQ(sdf.Comment, "first line\rsecond line");
    EXPECT_EQ(sdf.TsdHeaderLines, 13);
    // One burst of 2 samples of 1 s: 3 s is no whole number of minutes, so the burst interval
    // stays (the correction starts at the unit above the sampling unit).
    EXPECT_EQ(sdf.BurstInterval, 0);
    EXPECT_EQ(sdf.BurstInterUnit, 2);
    ASSERT_TRUE(sdf.LoadBlockData(0));
    // Sample lines carry only the one sample channel, and with scale 1 the values 5 and 6 stay 5
    // and 6.
    EXPECT_EQ(sdf.DataInt[0], (std::vector<std::int16_t>{5, 6}));
    // 1.2 / 0.1 = 12, and "=" marks the second burst channel as missing.
    EXPECT_EQ(sdf.DataInt2, (std::vector<std::int16_t>{12, kErrorValue}));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(TsdTest, VersionOne) {
    // Version 1 has no burst lines: a bare interval in milliseconds, the sample count, scales,
    // offsets, items, units, then samples with no burst heading.
    const std::string text =
        "Time Series Data Text Format Ver.1\n"
        "v1 file\n"
        "2024/03/15 08:30:00\n"
        "1000\n"
        "4\n"
        "1,0.5,2\n"
        "0,0,1\n"
        "a,b,c\n"
        "ua,ub,uc\n"
        "1,2,3\n"
        "4,5,6\n"
        "7,8\n"
        "10,11,13\n";
    ASSERT_TRUE(sdf.ExecLoadHeader(write(text)));
    EXPECT_EQ(sdf.Nch, 3);
    EXPECT_EQ(sdf.Nch2, 0);
    EXPECT_EQ(sdf.NS, 4);
    // A version 1 file holds one burst.
    EXPECT_EQ(sdf.Iteration, 1);
    EXPECT_EQ(sdf.DT, 1000);
    EXPECT_EQ(sdf.SampInterUnit, 1);
    // 1000 ms x 5 = 5 s, then 1/12 min stops.
    EXPECT_EQ(sdf.BurstInterval, 5);
    EXPECT_EQ(sdf.BurstInterUnit, 2);
    ASSERT_TRUE(sdf.LoadBlockData(0));
    EXPECT_EQ(sdf.DataInt[0], (std::vector<std::int16_t>{1, 4, 7, 10}));
    // Channel 1 is value / 0.5, so 2, 5, 8 and 11 become 4, 10, 16 and 22.
    EXPECT_EQ(sdf.DataInt[1], (std::vector<std::int16_t>{4, 10, 16, 22}));
    // Channel 2 is (value − 1) / 2: 3 gives 1, 6 gives 2.5 rounded to the even 2, the short line
    // gives the error value, and 13 gives 6.
    EXPECT_EQ(sdf.DataInt[2], (std::vector<std::int16_t>{1, 2, kErrorValue, 6}));
}

TEST(TsdUnits, IntervalLineUnit) {
    struct Case { const char* line; int unit; std::int32_t dt; };
    // Unit codes run from usec 0 to wk 6; an unrecognised word such as "s" gives kUnknownUnit but
    // still keeps the number.
    for (const Case c : {Case{"5 usec", 0, 5}, Case{"100 msec", 1, 100}, Case{"5 sec", 2, 5}, Case{"2 min", 3, 2},
                         Case{"3 hr", 4, 3}, Case{"1 days", 5, 1}, Case{"2 wk", 6, 2}, Case{"5 s", kUnknownUnit, 5}}) {
        // Each case gets its own prompter and directory, so no message or file carries over.
        ScriptedPrompter prompts;
        ScopedPrompter scope{prompts};
        ScratchDir dir;
        // Only the sampling line differs between cases; the rest is a minimal file with one
        // channel and one sample.
        std::string text = std::string("Time Series Data Text Format Ver.2\nc\n2024/01/01 00:00:00\n") + c.line +
                           "\n1\n1 days\n1,0\n1\n1\n0\nx\nu\nNo.1\n1\n";
        testutil::Spit(dir.file("u.tsd"), text);
        TSDFdata d;
        ASSERT_TRUE(d.ExecLoadHeader(dir.file("u.tsd"))) << c.line;
        EXPECT_EQ(d.SampInterUnit, c.unit) << c.line;
        EXPECT_EQ(d.DT, c.dt) << c.line;
    }
}

// The out-of-range question: once per burst; Yes turns every out-of-range value into the
// error value, No fails the load.
TEST_F(TsdTest, OutOfRangeQuestion) {
    const std::string text =
        "Time Series Data Text Format Ver.2\nc\n2024/01/01 00:00:00\n1 sec\n1\n10 sec\n1,0\n4\n0.01\n0\nx\nu\n"
        "No.1\n1\n400\n327.67\n-327.68\n";
    // With scale 0.01, 1 gives 100, 400 gives 40000 (beyond 32767), 327.67 gives 32767, the
    // largest value kept, and -327.68 ends as the error value.
    const std::string path = write(text);
    ASSERT_TRUE(sdf.ExecLoadHeader(path));
    // Two values are out of range, but the question is asked only once for the burst.
    prompts.answers = {true};
    ASSERT_TRUE(sdf.LoadBlockData(0));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kOutOfRange});
    EXPECT_EQ(sdf.DataInt[0], (std::vector<std::int16_t>{100, kErrorValue, 32767, kErrorValue}));

    prompts.clear();
    // Reading the same burst again asks again, and No makes the load fail.
    prompts.answers = {false};
    EXPECT_FALSE(sdf.LoadBlockData(0));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kOutOfRange});
}

TEST_F(TsdTest, Messages) {
    const std::string head2 =
        "Time Series Data Text Format Ver.2\nc\n2024/01/01 00:00:00\n1 sec\n2\n10 sec\n1,0\n2\n1\n0\nx\nu\n";
    // burst matters only when the header loads; it names the burst whose read must fail.
    struct Case { const char* name; std::string text; bool headerOk; std::string message; int burst = 0; };
    const Case cases[] = {
        {"not a TSD file", "a,b\n1,2\n", false, st::kFormatError},
        {"version 3", "Time Series Data Text Format Ver.3\nc\n2024/01/01 00:00:00\n", false, st::kFormatError},
        {"no start time", "Time Series Data Text Format Ver.2\nc\nnot a date\n", false, st::kTruncated},
        {"count not a number", "Time Series Data Text Format Ver.2\nc\n2024/01/01 00:00:00\n1 sec\nmany\n", false,
         (std::string(st::kNotANumber) + "many").c_str()},
        // Whole numbers the header's fields cannot hold are out of range, not unreadable.
        {"burst count beyond 32767", "Time Series Data Text Format Ver.2\nc\n2024/01/01 00:00:00\n1 sec\n40000\n", false,
         std::string(st::kCountOutOfRange) + "40000"},
        {"negative channel count", "Time Series Data Text Format Ver.2\nc\n2024/01/01 00:00:00\n1 sec\n1\n1 sec\n-2,0\n",
         false, std::string(st::kCountOutOfRange) + "-2"},
        {"sample count beyond 2^31", "Time Series Data Text Format Ver.1\nc\n2024/01/01 00:00:00\n100\n3000000000\n", false,
         std::string(st::kCountOutOfRange) + "3000000000"},
        {"scale missing", "Time Series Data Text Format Ver.2\nc\n2024/01/01 00:00:00\n1 sec\n1\n1 sec\n2,0\n2\n1\n",
         false, st::kNotANumber},
        {"samples beyond the file", "Time Series Data Text Format Ver.2\nc\n2024/01/01 00:00:00\n1 sec\n1\n1 sec\n"
                                    "1,0\n999999999\n1\n0\nx\nu\nNo.1\n1\n",
         false, st::kTruncated},
        {"1001 channels", "Time Series Data Text Format Ver.2\nc\n2024/01/01 00:00:00\n1 sec\n1\n1 sec\n1001,0\n1\n1\n0\nx\nu\n",
         false, st::kTooManyChannels},
        // Counts an SDF header could not hold: the record saved as SDF would not read back.
        {"no bursts", "Time Series Data Text Format Ver.2\nc\n2024/01/01 00:00:00\n1 sec\n0\n1 sec\n1,0\n1\n1\n0\nx\nu\n",
         false, st::kBadCounts},
        {"samples without interval channels",
         "Time Series Data Text Format Ver.2\nc\n2024/01/01 00:00:00\n1 sec\n1\n1 sec\n0,1\n2\n1\n0\nx\nu\nNo.1\n\n\n5\n",
         false, st::kBadCounts},
        {"wrong burst heading", head2 + "No.1\n1\n2\nNo.3\n1\n2\n", true, st::kBlockBroken, 1},
        {"burst heading missing", head2 + "No.1\n1\n2\n", true, st::kNoData, 1},
        {"burst cut short", head2 + "No.1\n1\n", true, st::kShortData, 0},
        {"word as a sample", head2 + "No.1\n1\nabc\n", true, std::string(st::kNotANumber) + "abc", 0},
    };
    // Each case must end with exactly one message, from either the header or the burst read.
    for (const auto& c : cases) {
        prompts.clear();
        TSDFdata d;
        const std::string path = write(c.text);
        const bool header = d.ExecLoadHeader(path);
        ASSERT_EQ(header, c.headerOk) << c.name;
        if (header) {
            // A header that loads must still fail on the named burst.
            EXPECT_FALSE(d.LoadBlockData(c.burst)) << c.name;
        }
        ASSERT_EQ(prompts.texts().size(), 1u) << c.name;
        EXPECT_EQ(prompts.texts()[0], c.message) << c.name;
    }

    // The heading changed after the header was read.
    prompts.clear();
    // The header is read from a good two-burst file, then the same file is rewritten so the burst
    // heading can no longer be found.
    const std::string path = write(head2 + "No.1\n1\n2\nNo.2\n3\n4\n");
    ASSERT_TRUE(sdf.ExecLoadHeader(path));
    write("Time Series Data Text Format Ver.9\n");
    EXPECT_FALSE(sdf.LoadBlockData(0));
    // The burst read reports missing data and does not read the header again.
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kNoData});
}

TEST_F(TsdTest, HeaderChangeCannotBeSaved) {
    ASSERT_TRUE(sdf.ExecLoadHeader(write(kTwoBursts)));
    // Confirming a changed TSD header succeeds, with one information message.
    ASSERT_TRUE(sdf.ConfirmHeader(true));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Information);
    EXPECT_EQ(prompts.shown[0].text, st::kTsdCannotSave);
}

// The same content as SDF (written from the TSD record) reads back the same samples.
TEST_F(TsdTest, SavedAsSdf) {
    ASSERT_TRUE(sdf.ExecLoadHeader(write(kTwoBursts)));
    const std::string out = dir.file("conv.sdf");
    // The SDF header is written first; then each burst is loaded from the TSD file and written to
    // the SDF file under its index.
    ASSERT_TRUE(sdf.SaveSDFHeader(out));
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(sdf.LoadBlockData(k));
        ASSERT_TRUE(sdf.WriteSDFData(out, k));
    }
    TSDFdata s;
    // The written SDF file is loaded through the same ExecLoadHeader.
    ASSERT_TRUE(s.ExecLoadHeader(out));
    EXPECT_EQ(s.Comment, "Tank test");
    EXPECT_EQ(s.ChScale[1], "℃");
    // Burst 1 holds the raw values that TSD burst 1 gave, missing samples included.
    ASSERT_TRUE(s.LoadBlockData(1));
    EXPECT_EQ(s.DataInt[0], (std::vector<std::int16_t>{25, 300, 0}));
    EXPECT_EQ(s.DataInt[1], (std::vector<std::int16_t>{kErrorValue, kErrorValue, 4}));
}

}  // namespace
}  // namespace curvalon
