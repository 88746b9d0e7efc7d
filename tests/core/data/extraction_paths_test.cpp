// A run's extraction straight into the observation arrays (ExtractObservations) takes short
// cuts: no row texts where nothing reads them, and a formula that is one column or one number
// copied instead of evaluated. Whatever the settings, it must give what get gives row by row,
// bit for bit (a -0 stays -0), with the same rows, the same mask and the same z and C left for
// the next run, from the table and from the streamed file alike; and what the engine gives
// formula by formula, row by row.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "DataTestUtil.h"

namespace curvalon {
namespace {

using testutil::ScratchDir;
using testutil::Spit;

struct Observed {
    std::vector<long long> rows;
    std::vector<std::uint64_t> y, w, x;  // the bits of the values
    std::vector<std::string> indx;
    std::vector<TRowProperty> mask;
    std::vector<std::uint64_t> z, C;
    bool stopped = false;
    bool operator==(const Observed&) const = default;
};

std::vector<std::uint64_t> Bits(const std::vector<double>& v) {
    std::vector<std::uint64_t> b;
    for (double d : v) b.push_back(std::bit_cast<std::uint64_t>(d));
    return b;
}

void Leave(TReadData& rd, Observed& o) {
    o.mask = rd.Mask;
    o.z = Bits(rd.z);
    o.C = Bits(rd.C);
}

// The general path: get for every candidate.
Observed ByGet(TReadData& rd) {
    const testutil::Run run = testutil::Extract(rd);
    Observed o;
    std::vector<double> y, w, x;
    for (const auto& ob : run.obs) {
        o.rows.push_back(ob.row);
        y.push_back(ob.y);
        w.push_back(ob.w);
        x.insert(x.end(), ob.x.begin(), ob.x.end());
        o.indx.push_back(ob.indx);
    }
    o.y = Bits(y);
    o.w = Bits(w);
    o.x = Bits(x);
    o.stopped = run.stopped;
    Leave(rd, o);
    return o;
}

// The run driver's path.
Observed Direct(TReadData& rd) {
    for (auto& p : rd.Mask)
        if (p == rpUsed) p = rpSkip;
    TObservationArrays a;
    rd.ReadyReadData();
    Observed o;
    o.stopped = !rd.ExtractObservations(a, true);
    rd.EndReadData();
    o.rows.assign(a.rowNo.begin(), a.rowNo.end());
    o.y = Bits(a.y);
    o.w = Bits(a.w);
    o.x = Bits(a.x);
    o.indx = a.indx;
    Leave(rd, o);
    return o;
}

// Item names, a few hand-made rows (a -0, missing and unusable cells, a value too large, a
// negative one, a zero weight, quotes), then enough generated rows to fill several blocks and
// go past the 1000 lines from which a file may be read as a stream, with a line beyond ASCII.
std::string Sample() {
    std::string s = "y,x,w,note\n"
                    "1.5,2,0.5,a\n"
                    "-0,3,1,b\n"
                    "NA,4,1,c\n"
                    "2,,1,d\n"
                    "3,5,=,e\n"
                    "1e39,6,1,f\n"
                    "-2.5,-7,2,g\n"
                    "4,-0,0,h\n"
                    "\"5\",9,1,i\n"
                    "6,word,1\n";
    for (int i = 0; i < 1300; ++i) {
        const double y = (i % 11) * 0.37 - 1.1;
        const double x = (i % 13) * 1.25 - 3;
        s += (i % 97 == 5 ? std::string("NA") : std::to_string(y)) + "," + (i % 89 == 7 ? std::string() : std::to_string(x)) +
             "," + std::to_string(1 + i % 4) + "," + (i % 2 ? "p" : "q") + "\n";
        if (i == 800) s += "値,1,1,p\n";  // the streamed reader hands over to the line reader here
    }
    return s;
}

struct Settings {
    const char* what;
    const char* y;
    const char* x1;
    const char* w;
    const char* v1 = "";        // definition of V1
    const char* x2 = nullptr;   // a second explanatory variable on column 3
    const char* condition = nullptr;
    bool index = false;         // index from the note column
    int step = 1;
};

TEST(ExtractionPaths, SameObservationsAsGetForEverySetting) {
    const Settings cases[] = {
        {"columns as they are", "Y", "X", "1"},
        {"looks like a copy but multiplies", "Y", "X*1", "1"},
        {"negated", "Y", "-X", "1"},
        {"in brackets", "(Y)", "(X)", "1"},
        {"adding 0 turns -0 into 0", "Y+0", "X", "1"},
        {"weight column", "Y", "X", "A3"},
        {"weight from y and x1", "Y", "X", "Y*X1"},
        {"weight y", "Y", "X", "Y"},
        {"weight a number", "Y", "X", "2.5"},
        {"row number as x", "Y", "A0", "1"},
        {"variable copied", "V1", "X", "1", "A1"},
        {"variable computed", "V1", "X", "1", "A1*2"},
        {"logarithm drops rows", "LN(Y)", "X", "1"},
        {"constant y", "3", "X", "1"},
        {"two variables", "Y", "X", "1", "", "X"},
        {"second variable computed", "Y", "X", "X2", "", "SQRT(X)"},
        {"condition", "Y", "X", "1", "", nullptr, "A2>0"},
        {"condition on text", "Y", "X", "1", "", nullptr, "A4=\"p\""},
        {"index", "Y", "X", "1", "", nullptr, nullptr, true},
        {"every third row", "Y", "X", "1", "", nullptr, nullptr, false, 3},
        {"every second row, computed", "Y*2", "X", "1", "", nullptr, nullptr, false, 2},
    };
    ScratchDir dir;
    const std::string path = dir.file("sample.csv");
    Spit(path, Sample());
    for (const bool stream : {false, true}) {
        FormulaEngine engine;
        ScriptedPrompter prompts;
        prompts.defaultAnswer = stream;  // the 1000-line question: Yes reads from the file
        ScopedPrompter scope(prompts);
        TReadData rd(engine);
        ASSERT_TRUE(testutil::Open(rd, path));
        ASSERT_EQ(rd.isDataSource, stream ? dsFile : dsTable);
        rd.StreamOptions.parallelMinBytes = 0;  // a small file parsed in parts too
        rd.StreamOptions.slabBytes = 4096;
        for (const Settings& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (stream ? ", streamed" : ", table"));
            rd.InitializeSettings(c.x2 ? 2 : 1);
            rd.Settings.YFunc = c.y;
            rd.Settings.XFunc[1] = c.x1;
            rd.Settings.WtFunc = c.w;
            rd.Settings.VarDef[1] = c.v1;
            if (c.x2) {
                rd.Settings.Xcol[2] = 3;
                rd.Settings.XFunc[2] = c.x2;
            }
            rd.Settings.ConditionOn = c.condition != nullptr;
            rd.Settings.Condition = c.condition ? c.condition : "";
            rd.Settings.IndexShown = c.index;
            rd.Settings.IndexCol = 4;
            rd.Settings.StepRow = c.step;
            std::fill(rd.Mask.begin(), rd.Mask.end(), rpUnset);
            for (std::size_t r : {3u, 9u, 300u, 301u, 700u}) rd.Mask[r] = rpMasked;
            prompts.clear();

            ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
            const Observed general = ByGet(rd);
            ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);  // z and C as a fresh compilation leaves them
            const Observed direct = Direct(rd);
            EXPECT_GT(general.rows.size(), 400u / static_cast<unsigned>(c.step));
            EXPECT_EQ(direct, general);
            // A second run starts from what the first left.
            EXPECT_EQ(Direct(rd), ByGet(rd));
            // Row by row, every formula through the engine (z and C may then hold a later
            // row's values: the rows after the last observation are evaluated too).
            rd.forceRowByRow = true;
            Observed single = ByGet(rd);
            rd.forceRowByRow = false;
            single.z = direct.z;
            single.C = direct.C;
            EXPECT_EQ(single, direct);
            EXPECT_TRUE(prompts.texts().empty());
        }
    }
}

// The values themselves on the hand-made rows, for the plain copy and for Y+0.
TEST(ExtractionPaths, HandMadeRows) {
    ScratchDir dir;
    const std::string path = dir.file("sample.csv");
    Spit(path, Sample());
    FormulaEngine engine;
    ScriptedPrompter prompts;
    prompts.defaultAnswer = true;
    ScopedPrompter scope(prompts);
    TReadData rd(engine);
    ASSERT_TRUE(testutil::Open(rd, path));
    rd.Settings.WtFunc = "A3";
    rd.Settings.LastRow = 11;
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
    Observed o = Direct(rd);
    // Rows 2 .. 11: NA, an empty x, "=" as weight, 1e39 and "word" drop rows 4, 5, 6, 7, 11.
    EXPECT_EQ(o.rows, (std::vector<long long>{2, 3, 8, 9, 10}));
    EXPECT_EQ(o.y, Bits({1.5, -0.0, -2.5, 4, 5}));
    EXPECT_EQ(o.x, Bits({2, 3, -7, -0.0, 9}));
    EXPECT_EQ(o.w, Bits({0.5, 1, 2, 0, 1}));
    rd.Settings.YFunc = "Y+0";
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed);
    o = Direct(rd);
    EXPECT_EQ(o.y, Bits({1.5, 0.0, -2.5, 4, 5}));
}

}  // namespace
}  // namespace curvalon
