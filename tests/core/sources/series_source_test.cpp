// A time-series file as the source of the read-settings dialog: the burst table, the burst
// scroll bar, time stamps, the 5000-sample question and runs over rows left in the file.
#include <gtest/gtest.h>

#include "../data/DataTestUtil.h"
#include "SourcesTestUtil.h"
#include "data/DataTexts.h"
#include "data/SeriesSource.h"
#include "data/SeriesTexts.h"

namespace curvalon {
namespace {

using testutil::Extract;
using testutil::Rows;
using testutil::ScratchDir;
using testutil::SdfBytes;
using testutil::SdfSpec;
using testutil::Spit;
namespace st = series_text;

// Two channels; burst k, sample s: channel 0 raw s, channel 1 raw 100 k + s (scaled by 0.5).
SdfSpec TwoChannels(int ns, int bursts) {
    SdfSpec sp;
    sp.nch = 2;
    sp.ns = ns;
    // The burst count is narrowed to the 16-bit iteration field.
    sp.iteration = static_cast<std::int16_t>(bursts);
    // With sampling unit 1 (msec, as "100 msec" gives unit 1 in the TSD tests), rows are 250 ms
    // apart, so row index 3 is stamped 750 ms after its burst start.
    sp.dt = 250;
    sp.sampUnit = 1;
    // Bursts start two hours apart, so the expected stamps put burst 1 at 14:00 and burst 2 at
    // 16:00, which places burst 0 at 12:00 on that day.
    sp.burstInterval = 2;
    sp.burstUnit = 4;  // hours
    sp.start = 45366.5;
    // Channel 0 has scale 1, so the table shows the sample index; channel 1 has scale 0.5, so
    // burst 1 sample 0 (raw 100) shows as 50.
    sp.channels = {{"Time", "s", 1, 0}, {"Level", "m", 0.5f, 0}};
    for (int k = 0; k < bursts; ++k) {
        std::vector<std::int16_t> b;
        for (int s = 0; s < ns; ++s) {
            b.push_back(static_cast<std::int16_t>(s));
            // Samples are interleaved, so sample s of channel c sits at index 2 s + c, the index
            // the tests use to plant error values.
            b.push_back(static_cast<std::int16_t>(100 * k + s));
        }
        sp.bursts.push_back(b);
    }
    return sp;
}

// Members are built in declaration order: engine exists before rd takes it, and prompts exists
// before the scope that sends each test's messages into it, where prompts.shown and texts() record
// them.
class SeriesSourceTest : public ::testing::Test {
protected:
    FormulaEngine engine;
    ScriptedPrompter prompts;
    ScopedPrompter scope{prompts};
    TReadData rd{engine};
    TSeriesSource src;
    ScratchDir dir;
    std::vector<long long> masks;

    // Each test starts with the series loaders bound to both rd and src, so src's burst and stamp
    // queries follow whatever rd opened.
    void SetUp() override { InstallSeriesLoaders(rd, src); }
};

TEST_F(SeriesSourceTest, BurstTableAndScrollBar) {
    auto sp = TwoChannels(4, 3);
    // The table shows this planted error value as "=" rather than a number.
    sp.bursts[1][2 * 2 + 1] = kErrorValue;  // burst 1, sample 2, channel 1
    const std::string path = dir.file("run.sdf");
    Spit(path, SdfBytes(sp));
    // The /Burst:1 suffix picks the second burst (values 100 + s); four samples stay under 5000,
    // so no question is asked.
    ASSERT_TRUE(rd.OpenSource(path + "/Burst:1", masks));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(rd.Ninit, 3);
    EXPECT_EQ(rd.isDataSource, dsTable);
    EXPECT_EQ(rd.NumberOfRow, 4);
    EXPECT_EQ(rd.Mask.size(), 4u);
    const TDataTable& t = rd.Table;
    ASSERT_EQ(t.ColCount(), 3);
    // Three heading rows (column labels, item names, units) sit above the 4 samples, and column 0
    // numbers the rows from 1.
    ASSERT_EQ(t.RowCount(), 7);
    const std::vector<std::vector<std::string>> want = {
        {"A0", "A1", "A2"}, {"Item", "Time", "Level"}, {"Unit", "s", "m"},
        {"1", "0", "50"},   {"2", "1", "50.5"},        {"3", "2", "="},   {"4", "3", "51.5"}};
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t.Cell(c, r), want[r][c]) << r << "," << c;
    EXPECT_EQ(rd.BurstID, 1);
    // The sheet name follows BurstID, not the 1-based position that ShowBurst takes below.
    EXPECT_EQ(rd.SheetName, "1");
    EXPECT_TRUE(src.ScrollVisible());
    EXPECT_EQ(src.BurstStartText(), "2024/03/15 14:00:00 000");
    // The row stamp is the burst start plus index × 250 ms, so index 3 gives 750 ms.
    EXPECT_EQ(src.RowStampText(3), "2024/03/15 14:00:00 750");

    // A masked row shows that switching bursts resets every mask.
    rd.Mask[1] = rpMasked;
    // ShowBurst takes a 1-based position: 3 selects burst 2, whose channel 1 starts at raw 200,
    // shown as 100.
    ASSERT_TRUE(src.ShowBurst(rd, 3));
    EXPECT_EQ(rd.Mask, std::vector<TRowProperty>(4, rpUnset));
    EXPECT_EQ(t.Cell(2, 3), "100");
    // Sample 2 of burst 2 is raw 202 × 0.5 = 101; the error value planted earlier belongs only to
    // burst 1.
    EXPECT_EQ(t.Cell(2, 5), "101");
    EXPECT_EQ(rd.BurstID, 2);
    EXPECT_EQ(rd.SheetName, "2");
    EXPECT_EQ(src.BurstStartText(), "2024/03/15 16:00:00 000");
    // The confirmed name carries the burst now shown, so reopening it returns to burst 2.
    EXPECT_EQ(rd.ConfirmedFileName(), path + "/Burst:2");

    // Position 4 is past the three bursts, so a message is shown and the current burst stays.
    EXPECT_FALSE(src.ShowBurst(rd, 4));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kNoSuchBurst});
    EXPECT_EQ(rd.BurstID, 2);
}

// A burst number beyond the file (the file changed since it was saved) shows the first burst.
TEST_F(SeriesSourceTest, BurstBeyondTheFileShowsTheFirst) {
    const std::string path = dir.file("one.sdf");
    Spit(path, SdfBytes(TwoChannels(2, 1)));
    ASSERT_TRUE(rd.OpenSource(path + "/Burst:7", masks));
    // With a single burst the scroll bar stays hidden.
    EXPECT_EQ(rd.BurstID, 0);
    EXPECT_FALSE(src.ScrollVisible());
}

// The error value drops every row that needs that channel, and only those.
TEST_F(SeriesSourceTest, ErrorValueDropsRowsThatNeedIt) {
    auto sp = TwoChannels(5, 1);
    sp.bursts[0][2 * 3 + 1] = kErrorValue;  // sample 3, channel 1
    const std::string path = dir.file("e.sdf");
    Spit(path, SdfBytes(sp));
    ASSERT_TRUE(rd.OpenSource(path, masks));
    // Y is channel 1 (column 2) and one X is channel 0, so the error planted at sample 3 removes
    // row 4.
    rd.Settings.SkipRow = 0;
    rd.Settings.Ycol = 2;
    rd.Settings.Xcol[1] = 1;
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
    EXPECT_EQ(Rows(Extract(rd)), (std::vector<long long>{1, 2, 3, 5}));
    // With Y and X both on channel 0, nothing needs channel 1 and all five rows are read.
    rd.Settings.Ycol = 1;
    rd.Settings.Xcol[1] = 1;
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
    EXPECT_EQ(Rows(Extract(rd)), (std::vector<long long>{1, 2, 3, 4, 5}));
}

// More than 5000 samples: Yes leaves them in the file (5000 rows shown, a run reads them all);
// No puts every sample in the table.
TEST_F(SeriesSourceTest, FiveThousandSampleQuestion) {
    const std::string path = dir.file("big.sdf");
    Spit(path, SdfBytes(TwoChannels(6000, 2)));
    // Yes to the large-series question keeps the samples in the file.
    prompts.answers = {true};
    ASSERT_TRUE(rd.OpenSource(path + "/Burst:1", masks));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kLargeSeries});
    EXPECT_EQ(rd.isDataSource, dsFile);
    // Only 5000 rows plus the three heading rows go into the table, while NumberOfRow and the mask
    // cover all 6000 samples.
    EXPECT_EQ(rd.Table.RowCount(), 3 + 5000);
    EXPECT_EQ(rd.NumberOfRow, 6000);
    EXPECT_EQ(rd.Mask.size(), 6000u);
    rd.Settings.SkipRow = 4998;
    rd.Settings.StepRow = 300;
    rd.Settings.Ycol = 2;
    rd.Settings.Xcol[1] = 1;
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
    const auto run = Extract(rd);
    // Rows past 5000 are not in the table, so these come from the file; row numbers are 1-based,
    // so row 5299 is sample 5298.
    ASSERT_EQ(run.obs.size(), 3u);
    // Sample 5298 of burst 1: channel 1 raw 100 + 5298 scaled by 0.5.
    EXPECT_EQ(run.obs[1].row, 5299);
    EXPECT_DOUBLE_EQ(run.obs[1].y, 0.5 * 5398);
    EXPECT_DOUBLE_EQ(run.obs[1].x[0], 5298);
    EXPECT_EQ(run.obs[2].row, 5599);
    EXPECT_DOUBLE_EQ(run.obs[2].y, 0.5 * 5698);

    prompts.clear();
    prompts.answers = {false};
    // A second reader opens the path without a burst suffix, which gives burst 0, and No loads all
    // 6000 rows into the table.
    TReadData all{engine};
    InstallSeriesLoaders(all, src);
    ASSERT_TRUE(all.OpenSource(path, masks));
    EXPECT_EQ(all.isDataSource, dsTable);
    EXPECT_EQ(all.Table.RowCount(), 3 + 6000);
    // The last sample of burst 0 is raw 5999 × 0.5 = 2999.5.
    EXPECT_EQ(all.Table.Cell(2, 3 + 5999), "2999.5");
}

TEST_F(SeriesSourceTest, FailedHeaderLoadsNothing) {
    const std::string path = dir.file("bad.sdf");
    // An old-format heading raises one question, and with No the open fails.
    Spit(path, "Standard Burst-Interval Data Format Ver.2 old");
    prompts.answers = {false};
    EXPECT_FALSE(rd.OpenSource(path, masks));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kOldFormat});
    // The table keeps the layout a fresh TReadData has, with "Item" in its second row.
    EXPECT_EQ(rd.Table.RowCount(), 4);
    EXPECT_EQ(rd.Table.Cell(0, 1), "Item");

    // The header dialog cancelled: nothing loaded either.
    Spit(path, SdfBytes(TwoChannels(3, 1)));
    // A header dialog that returns false cancels the open without any message.
    src.HeaderDialog = [](TSDFdata&, bool*) { return false; };
    prompts.clear();
    EXPECT_FALSE(rd.OpenSource(path, masks));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SeriesSourceTest, TsdSourceAndHeaderButton) {
    const std::string path = dir.file("t.TSD");
    // One channel scaled by 0.5, with two samples per burst at 1 s and bursts 1 min apart from
    // 12:00; burst 1 holds 3 and a missing sample.
    Spit(path,
         "Time Series Data Text Format Ver.2\nc\n2024/03/15 12:00:00\n1 sec\n2\n1 min\n1,0\n2\n0.5\n0\ny\nm\n"
         "No.1\n1\n2\nNo.2\n3\n=\n");
    bool changeIt = false;
    // The dialog reports whether the header changed and confirms the header with the same flag.
    src.HeaderDialog = [&](TSDFdata& d, bool* changed) {
        *changed = changeIt;
        return d.ConfirmHeader(changeIt);
    };
    ASSERT_TRUE(rd.OpenSource(path + "/Burst:1", masks));
    EXPECT_EQ(rd.FLkind, fkTSD);
    EXPECT_EQ(rd.Table.Cell(1, 3), "3");
    EXPECT_EQ(rd.Table.Cell(1, 4), "=");
    // Burst 1 starts at 12:01:00, and index 1 adds one 1 s interval.
    EXPECT_EQ(src.RowStampText(1), "2024/03/15 12:01:01 000");

    // An unchanged header returns an empty name and asks nothing.
    EXPECT_EQ(src.HeaderButton(rd), "");
    EXPECT_TRUE(prompts.shown.empty());
    changeIt = true;
    prompts.answers = {true};
    // A changed TSD header cannot be saved; after that message, Yes to reloading returns the name
    // to reopen, burst suffix included.
    EXPECT_EQ(src.HeaderButton(rd), path + "/Burst:1");
    EXPECT_EQ(prompts.texts(), (std::vector<std::string>{st::kTsdCannotSave, st::kReloadAfterHeader}));
    prompts.clear();
    prompts.answers = {false};
    // No to reloading returns an empty name.
    EXPECT_EQ(src.HeaderButton(rd), "");
}

}  // namespace
}  // namespace curvalon
