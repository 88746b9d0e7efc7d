// Comma-separated files: loading (encodings, line ends, the 1000-line question, streaming),
// saving (atomic), and hostile input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DataTestUtil.h"
#include "data/CsvFile.h"
#include "data/MakeData.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include "data/DataTexts.h"
#include "support/Progress.h"

namespace curvalon {
namespace {

using testutil::DataFixture;
using testutil::Extract;
using testutil::Open;
using testutil::Rows;
using testutil::ScratchDir;
using testutil::Slurp;
using testutil::Spit;

class CsvFileTest : public ::testing::Test {
protected:
    FormulaEngine engine;
    ScriptedPrompter prompts;
    ScopedPrompter scope{prompts};
    TReadData rd{engine};
    ScratchDir dir;
};

// The same table in UTF-8 (CR LF), UTF-8 with a mark (LF, no final line end) and code page
// 932 (CR): Japanese item names intact, same cells.
TEST_F(CsvFileTest, EncodingsAndLineEnds) {
    for (const char* name : {"items_utf8.csv", "items_bom.csv", "items_cp932.csv"}) {
        ASSERT_TRUE(Open(rd, DataFixture(name))) << name;
        EXPECT_EQ(rd.NumberOfRow, 4) << name;
        EXPECT_EQ(rd.Table.RowCount(), 5) << name;
        EXPECT_EQ(rd.Table.ColCount(), 4) << name;
        EXPECT_EQ(rd.Table.Cell(1, 1), "番号") << name;
        EXPECT_EQ(rd.Table.Cell(2, 1), "温度") << name;
        EXPECT_EQ(rd.Table.Cell(3, 1), "濃度") << name;
        EXPECT_EQ(rd.Table.Cell(3, 4), "0.4") << name;
        EXPECT_EQ(rd.Table.Cell(0, 4), "4") << name;
        rd.Settings.Ycol = 3;
        rd.Settings.Xcol[1] = 2;
        ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
        EXPECT_EQ(rd.ItemName.y, "濃度") << name;
        EXPECT_EQ(rd.ItemName.x[1], "温度") << name;
        const auto run = Extract(rd);
        ASSERT_EQ(run.obs.size(), 3u) << name;
        EXPECT_DOUBLE_EQ(run.obs[0].x[0], 20.5);
        EXPECT_DOUBLE_EQ(run.obs[2].y, 0.4);
    }
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(CsvFileTest, RaggedLinesWidenTheTable) {
    const std::string f = dir.file("ragged.csv");
    Spit(f, "1,2\n1,2,3,4,5\n\n7\na,\"b,c\",d\n");
    ASSERT_TRUE(Open(rd, f));
    EXPECT_EQ(rd.Table.ColCount(), 6);
    EXPECT_EQ(rd.Table.Cell(5, 0), "A5");
    EXPECT_EQ(rd.Table.Cell(3, 1), "");   // shorter line: rest empty
    EXPECT_EQ(rd.Table.Cell(5, 2), "5");
    EXPECT_EQ(rd.Table.Cell(1, 3), "");   // empty line: one empty field
    EXPECT_EQ(rd.Table.Cell(0, 3), "3");
    EXPECT_EQ(rd.Table.Cell(1, 4), "7");
    EXPECT_EQ((std::vector<std::string>{rd.Table.Cell(1, 5), rd.Table.Cell(2, 5), rd.Table.Cell(3, 5), rd.Table.Cell(4, 5)}),
              (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(rd.Mask.size(), 5u);
}

std::string numberedLines(int n) {
    std::string s = "y,x\n";
    for (int i = 1; i < n; ++i) s += std::to_string(i) + "," + std::to_string(i * 0.5) + "\n";
    return s;
}

// 1000 lines load without the question; 1001 ask it once. Yes keeps the first 1000 lines in
// the table and reads the file during a run; No puts every line in the table. Both give the
// same observations.
TEST_F(CsvFileTest, TheThousandLineQuestion) {
    const std::string f1000 = dir.file("l1000.csv"), f1001 = dir.file("l1001.csv"), fBig = dir.file("big.csv");
    Spit(f1000, numberedLines(1000));
    Spit(f1001, numberedLines(1001));
    Spit(fBig, numberedLines(5000));
    ASSERT_TRUE(Open(rd, f1000));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(rd.isDataSource, dsTable);

    prompts.answers = {true};
    ASSERT_TRUE(Open(rd, f1001));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{data_text::kLargeFile});
    EXPECT_EQ(rd.isDataSource, dsFile);
    EXPECT_FALSE(rd.isEditable());
    EXPECT_EQ(rd.Table.RowCount(), 1001);  // header row + the first 1000 lines
    EXPECT_EQ(rd.NumberOfRow, 1001);
    EXPECT_EQ(rd.Mask.size(), 1001u);

    std::vector<testutil::Run> runs;
    for (bool keepInFile : {true, false}) {
        prompts.answers = {keepInFile};
        ASSERT_TRUE(Open(rd, fBig));
        EXPECT_EQ(rd.Table.RowCount(), keepInFile ? 1001 : 5001);
        EXPECT_EQ(rd.NumberOfRow, 5000);
        rd.Settings.YFunc = "Y*2";
        rd.Settings.XFunc[1] = "SQRT(X)";
        rd.Settings.WtFunc = "1/Y";
        rd.Settings.ConditionOn = true;
        rd.Settings.Condition = "A1<>1000";
        rd.Settings.StepRow = 3;
        rd.Settings.LastRow = 4500;
        rd.Mask[2200] = rpMasked;
        ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
        runs.push_back(Extract(rd));
    }
    EXPECT_EQ(runs[0].obs, runs[1].obs);
    // (4500 - 1) / 3 = 1499 candidates: rows 1, 4, ..., 4495 (data row index), less 2200
    // (masked) and 1000 (A1 = 1000 fails the condition).
    EXPECT_EQ(runs[0].obs.size(), 1499u - 2u);
    EXPECT_EQ(runs[0].obs.back().row, 4496);
    EXPECT_DOUBLE_EQ(runs[0].obs.back().y, 4495 * 2.0);
    EXPECT_DOUBLE_EQ(runs[0].obs.back().x[0], std::sqrt(4495 * 0.5));
    EXPECT_DOUBLE_EQ(runs[0].obs.back().w, 1 / (4495 * 2.0));
}

TEST_F(CsvFileTest, StreamedRunsCanBeRepeatedAndBeyondTheEndGiveNothing) {
    const std::string f = dir.file("s.csv");
    Spit(f, numberedLines(1200));
    prompts.answers = {true};
    ASSERT_TRUE(Open(rd, f));
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
    const auto a = Extract(rd);
    const auto b = Extract(rd);
    EXPECT_EQ(a.obs.size(), 1199u);
    EXPECT_EQ(a.obs, b.obs);
    // The file shrank after loading: rows past its end have no texts and give nothing.
    Spit(f, numberedLines(600));
    EXPECT_EQ(Extract(rd).obs.size(), 599u);
}

TEST_F(CsvFileTest, SaveWritesRowsBelowTheHeaderAndColumnsRightOfTheLabels) {
    MakeNewTable(rd, {3, 3});
    const char* cells[3][3] = {{"名前", "x", "y"}, {"a", "1", "2"}, {"b", "3", ""}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rd.Table.SetCell(c + 1, r + 1, cells[r][c]);
    rd.isDataModified = true;
    rd.isDataSource = dsFile;
    std::string saved;
    ASSERT_TRUE(SaveTableCsv(rd, dir.file("out.xlsx"), &saved));
    EXPECT_EQ(saved, dir.file("out.csv"));
    EXPECT_EQ(Slurp(saved), "名前,x,y\na,1,2\nb,3,\n");
    EXPECT_EQ(rd.InputFile, saved);
    EXPECT_FALSE(rd.isDataModified);
    EXPECT_EQ(rd.isDataSource, dsTable);
    // Reloading gives the same cells.
    TReadData again(engine);
    ASSERT_TRUE(Open(again, saved));
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(again.Table.Cell(c, r), rd.Table.Cell(c, r));
}

TEST_F(CsvFileTest, FailedSaveLeavesTheOldFile) {
    MakeNewTable(rd, {});
    const std::string f = dir.file("keep.csv");
    Spit(f, "old,contents\n");
    // A folder where the file should be, and a folder that cannot be written.
    std::filesystem::create_directory(dir.file("sub.csv"));
    EXPECT_FALSE(SaveTableCsv(rd, dir.file("sub.csv")));
    EXPECT_EQ(prompts.shown.size(), 1u);
    for (const auto& s : prompts.shown) EXPECT_EQ(s.kind, MsgKind::Error);
    std::filesystem::create_directory(dir.file("ro"));
    Spit(dir.file("ro/keep.csv"), "old,contents\n");
    testutil::LetOthersThrough(dir.path());
    ::chmod(dir.file("ro").c_str(), 0555);
    // Refused with one error message, as an ordinary user (the superuser passes the bits).
    EXPECT_TRUE(testutil::RunUnprivileged([&] {
        ScriptedPrompter inner;
        ScopedPrompter innerScope(inner);
        const bool saved = SaveTableCsv(rd, dir.file("ro/keep.csv"));
        return !saved && inner.shown.size() == 1 && inner.shown[0].kind == MsgKind::Error;
    }));
    EXPECT_EQ(Slurp(dir.file("ro/keep.csv")), "old,contents\n");
    EXPECT_EQ(Slurp(f), "old,contents\n");
    // No temporary file left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Hostile input: a clean result or a clear message, never a crash or an unbounded table.
TEST_F(CsvFileTest, HostileFiles) {
    // Empty file: no rows, and confirming says there is nothing to read.
    const std::string empty = dir.file("empty.csv");
    Spit(empty, "");
    ASSERT_TRUE(Open(rd, empty));
    EXPECT_EQ(rd.NumberOfRow, 0);
    EXPECT_EQ(rd.Confirm(), TConfirm::Rejected);
    EXPECT_EQ(rd.StatusText, data_text::kNoRows);

    // Binary bytes: loaded as text (undecodable bytes replaced), no numbers, no observations.
    std::string bin;
    for (int i = 0; i < 4096; ++i) bin += static_cast<char>((i * 37 + 11) % 256);
    const std::string binf = dir.file("bin.csv");
    Spit(binf, bin);
    ASSERT_TRUE(Open(rd, binf));
    EXPECT_GT(rd.NumberOfRow, 0);
    rd.Settings.SkipRow = 0;
    if (rd.Confirm() == TConfirm::Confirmed) {
        EXPECT_TRUE(Extract(rd).obs.empty());
    }

    // A row of 5000 fields widens the table; a formula on column 4999 works.
    std::string wide = "y";
    for (int i = 2; i <= 5000; ++i) wide += "," + std::to_string(i);
    const std::string widef = dir.file("wide.csv");
    Spit(widef, "h\n" + wide + "\n1\n");
    ASSERT_TRUE(Open(rd, widef));
    EXPECT_EQ(rd.Table.ColCount(), 5001);
    EXPECT_EQ(rd.Table.Cell(4999, 2), "4999");
    rd.InitializeSettings(1);
    rd.Settings.YFunc = "A4999";
    rd.Settings.XFunc[1] = "A5000/2";
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
    const auto run = Extract(rd);
    ASSERT_EQ(Rows(run), std::vector<long long>{2});
    EXPECT_DOUBLE_EQ(run.obs[0].y, 4999);
    EXPECT_DOUBLE_EQ(run.obs[0].x[0], 2500);
    // Beyond the table: the objective is rejected with its message.
    rd.Settings.YFunc = "A5001";
    EXPECT_EQ(rd.Confirm(), TConfirm::Rejected);
    EXPECT_EQ(rd.StatusText, data_text::kBadObjective);

    // Too many columns for a table: a message, and the lines before it stay.
    prompts.clear();
    std::string tooWide(20000, ',');
    const std::string tooWidef = dir.file("toowide.csv");
    Spit(tooWidef, "1,2\n" + tooWide + "\n");
    EXPECT_FALSE(Open(rd, tooWidef));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{data_text::kTooManyColumns});
    EXPECT_EQ(rd.Table.Cell(2, 1), "2");
    EXPECT_EQ(rd.Table.ColCount(), 3);
}

// A 100 MB line (made here, not stored): the reader refuses it with its message.
TEST_F(CsvFileTest, HugeLineFailsCleanly) {
    const std::string f = dir.file("huge.csv");
    {
        std::ofstream out(f, std::ios::binary);
        out << "1,2\n";
        std::string chunk(1 << 20, '7');
        for (int i = 0; i < 100; ++i) out << chunk;
        out << "\n3,4\n";
    }
    EXPECT_FALSE(Open(rd, f));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Error);
    EXPECT_NE(prompts.shown[0].text.find("行が長すぎます"), std::string::npos) << prompts.shown[0].text;
    EXPECT_EQ(rd.Table.Cell(2, 1), "2");
    std::filesystem::remove(f);
}

// Long loads report progress and can be cancelled.
TEST_F(CsvFileTest, ProgressAndCancel) {
    const std::string f = dir.file("long.csv");
    Spit(f, numberedLines(200000));  // about 2.5 MB
    ScriptedProgress progress;
    prompts.defaultAnswer = true;
    std::vector<long long> none;
    ASSERT_TRUE(rd.OpenSource(f, none, &progress));
    EXPECT_EQ(progress.resets, 1);
    EXPECT_EQ(progress.title, data_text::kLoadingCsv);
    EXPECT_EQ(progress.last, 100);
    EXPECT_EQ(rd.NumberOfRow, 200000);

    ScriptedProgress cancelling;
    cancelling.cancelAt = 30;
    EXPECT_FALSE(rd.OpenSource(f, none, &cancelling));
    EXPECT_LT(rd.NumberOfRow, 200000);
    EXPECT_GE(cancelling.last, 30);
    EXPECT_LT(cancelling.last, 100);
}

}  // namespace
}  // namespace curvalon
