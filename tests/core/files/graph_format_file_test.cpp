// The graph format file: every key written and read back, the axis sections that do not hold
// the axes they are named after, keys missing or out of range leaving the look alone, the
// series colour before the line pen colour, Shift_JIS font names, and the ".gft" extension.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "files/GraphFormatFile.h"
#include "files/IniFile.h"

namespace curvalon {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory, named with the process id and the test name, so that tests and
// concurrent runs never share a file; TearDown removes it together with everything the test wrote.
class GraphFormatFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("gft_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Binary mode so the bytes land exactly as given: CR LF endings, the NUL byte and the
    // Shift_JIS bytes reach the file untranslated.
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    fs::path dir_;
};

// The scatter chart's four series: regression line, data points, initial line, spline.
TGraphFormat ChartShaped() {
    TGraphFormat f;
    // Section "Series n" belongs to series[n - 1], and the points flag on index 1 is what makes
    // the writer give "Series 2" the symbol keys and the other three the pen keys, as checked
    // further down.
    f.series.resize(4);
    f.series[1].points = true;
    return f;
}

std::string Named(const char* prefix, int n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

// A look with a different value in every field, so that a key written or read into the wrong
// place shows.
TGraphFormat Distinct() {
    // Fields are filled from n = 1, 2, … over the axes in array order, each with its own offset,
    // so the second axis gets title size 12 and colour 102, label size 22 and colour 202, tick
    // colour 302. Any two fields or two axes swapped by the writer or reader would then show as a
    // changed value.
    TGraphFormat f = ChartShaped();
    f.title = {"タイトル書体", 14, 0};
    int n = 1;
    for (TGraphAxis& ax : f.axes) {
        ax.title = {Named("T", n), 10 + n, 100 + n};
        ax.labels = {Named("L", n), 20 + n, 200 + n};
        ax.tick = {n, n + 1, 300 + n};
        ax.innerTick = {n + 2, n + 3, 400 + n};
        ax.minorTickCount = n + 4;
        ax.minorTick = {n + 5, n + 6, 500 + n};
        ++n;
    }
    // Each line series gets one colour for both its pen and its series colour, and the three line
    // series differ from one another, so a series read back into the wrong section cannot compare
    // equal.
    f.series[0].line = {psDot, 0x00FF00, 3};
    f.series[0].seriesColor = 0x00FF00;
    f.series[1].pointer = {psRightTriangle, 9, 2, 0x123456, 0x654321};
    f.series[2].line = {psDashDot, 0x0000FF, 4};
    f.series[2].seriesColor = 0x0000FF;
    f.series[3].line = {psDash, 0xFF0000, 5};
    f.series[3].seriesColor = 0xFF0000;
    return f;
}

TEST_F(GraphFormatFileTest, RoundTripRestoresEveryFieldOfAllFiveAxesAndFourSeries) {
    const TGraphFormat written = Distinct();
    ASSERT_TRUE(WriteGraphFormat(Path("look.gft"), written));
    // The file is read into the plain chart shape rather than into Distinct, so every field that
    // matches must have come from the file; the comparison relies on TGraphFormat's operator==.
    TGraphFormat read = ChartShaped();
    ASSERT_TRUE(ReadGraphFormat(Path("look.gft"), read));
    EXPECT_EQ(read, written);
}

// The sections map LeftAxis to the bottom axis, TopAxis to left, RightAxis to top, BottomAxis to
// right and DepthAxis to depth. Colour 255 is 0x0000FF and 16711680 is 0xFF0000, which is how the
// integers in the file line up with the hex values below.
TEST_F(GraphFormatFileTest, SectionsHoldTheAxesInTheirHistoricOrder) {
    // Labels of LeftAxis red, of TopAxis blue: the bottom axis turns red, the left axis blue.
    Write("hand.gft",
          "[LeftAxis]\nLabels Font Color=255\n[TopAxis]\nLabels Font Color=16711680\n"
          "[RightAxis]\nTickLength=7\n[BottomAxis]\nTickLength=8\n[DepthAxis]\nTickLength=9\n");
    TGraphFormat look = ChartShaped();
    ASSERT_TRUE(ReadGraphFormat(Path("hand.gft"), look));
    EXPECT_EQ(look.axes[gaBottom].labels.color, 0x0000FF);
    EXPECT_EQ(look.axes[gaLeft].labels.color, 0xFF0000);
    EXPECT_EQ(look.axes[gaTop].tick.length, 7);
    EXPECT_EQ(look.axes[gaRight].tick.length, 8);
    EXPECT_EQ(look.axes[gaDepth].tick.length, 9);

    // Written the same way: the section named LeftAxis comes first and holds the bottom axis.
    TGraphFormat w = ChartShaped();
    w.axes[gaBottom].labels.size = 31;
    w.axes[gaLeft].labels.size = 32;
    ASSERT_TRUE(WriteGraphFormat(Path("w.gft"), w));
    TIniFile ini;
    ASSERT_TRUE(ini.Load(Path("w.gft")));
    EXPECT_EQ(ini.ReadInteger("LeftAxis", "Labels Font Size", 0), 31);
    EXPECT_EQ(ini.ReadInteger("TopAxis", "Labels Font Size", 0), 32);
    // The exact list pins down the order of the sections written: Title, then the five axis
    // sections, then Series 1 to 4. A new section anywhere would make this comparison fail.
    const std::vector<std::string> sections = ini.ReadSections();
    const std::vector<std::string> expected{"Title",      "LeftAxis", "RightAxis", "TopAxis",  "BottomAxis",
                                            "DepthAxis",  "Series 1", "Series 2",  "Series 3", "Series 4"};
    EXPECT_EQ(sections, expected);
    // A point series has the symbol keys, a line series the pen keys.
    EXPECT_TRUE(ini.ValueExists("Series 2", "Brush.Color"));
    EXPECT_FALSE(ini.ValueExists("Series 2", "LinePen.Style"));
    EXPECT_TRUE(ini.ValueExists("Series 1", "LinePen.Style"));
    EXPECT_FALSE(ini.ValueExists("Series 1", "Style"));
}

TEST_F(GraphFormatFileTest, MissingKeysOrFileChangeNothing) {
    const TGraphFormat before = Distinct();
    {
        // Only the title's font size is in the file, so it alone changes from 9 to 14 and every
        // other field keeps the value of Distinct.
        Write("title.gft", "[Title]\nFont Size=14\n");
        TGraphFormat look = before;
        look.title.size = 9;
        ASSERT_TRUE(ReadGraphFormat(Path("title.gft"), look));
        TGraphFormat expected = before;
        expected.title.size = 14;
        EXPECT_EQ(look, expected);
    }
    {
        TGraphFormat look = before;
        // A file that does not exist reads as success with the look untouched, and reading it does
        // not create it.
        ASSERT_TRUE(ReadGraphFormat(Path("absent.gft"), look));
        EXPECT_EQ(look, before);
        EXPECT_FALSE(fs::exists(Path("absent.gft")));
    }
    {
        // Values no program writes read as the key's present value.
        Write("bad.gft",
              "[Title]\nFont Size=0\nFont Name=Serif\n[LeftAxis]\nTickLength=-3\nMinorTickCount=x\n"
              "[Series 2]\nStyle=12\nSize=0\n[Series 1]\nLinePen.Style=6\n");
        TGraphFormat look = before;
        ASSERT_TRUE(ReadGraphFormat(Path("bad.gft"), look));
        TGraphFormat expected = before;
        expected.title.name = "Serif";
        EXPECT_EQ(look, expected);
    }
}

TEST_F(GraphFormatFileTest, SeriesColourComesBeforeTheLinePenColour) {
    struct Case {
        const char* what;
        const char* section;
        int seriesColor, lineColor;
    };
    // Read into ChartShaped, so in the third case the series colour stays at the value series[0]
    // starts with, which the case expects to be kColorRegression.
    const Case cases[] = {
        {"both keys: the pen keeps its own colour", "[Series 1]\nSeriesColor=255\nLinePen.Color=65280\n", 255, 65280},
        {"series colour alone colours the pen too", "[Series 1]\nSeriesColor=255\n", 255, 255},
        {"pen colour alone leaves the series colour", "[Series 1]\nLinePen.Color=65280\n", kColorRegression, 65280},
    };
    for (const Case& c : cases) {
        Write("s.gft", c.section);
        TGraphFormat look = ChartShaped();
        ASSERT_TRUE(ReadGraphFormat(Path("s.gft"), look)) << c.what;
        EXPECT_EQ(look.series[0].seriesColor, c.seriesColor) << c.what;
        EXPECT_EQ(look.series[0].line.color, c.lineColor) << c.what;
    }
}

TEST_F(GraphFormatFileTest, JapaneseFontNamesInUtf8AndShiftJis) {
    // "ＭＳ 明朝" in Shift_JIS.
    Write("sjis.gft", std::string("[Title]\r\nFont Name=\x82\x6c\x82\x72 \x96\xbe\x92\xa9\r\n"));
    TGraphFormat look = ChartShaped();
    ASSERT_TRUE(ReadGraphFormat(Path("sjis.gft"), look));
    EXPECT_EQ(look.title.name, "ＭＳ 明朝");
    // The file is overwritten in place: the name is written back as UTF-8, and the CR LF ending of
    // the file read is kept on that line.
    ASSERT_TRUE(WriteGraphFormat(Path("sjis.gft"), look));
    std::ifstream in(Path("sjis.gft"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("Font Name=ＭＳ 明朝\r\n"), std::string::npos) << bytes;
}

TEST_F(GraphFormatFileTest, WritingKeepsOtherKeysAndAFileThatCannotBeReadIsReported) {
    Write("keep.gft", "[Mine]\nA=1\n[Title]\nFont Size=99\nExtra=x\n");
    ASSERT_TRUE(WriteGraphFormat(Path("keep.gft"), ChartShaped()));
    TIniFile ini;
    ASSERT_TRUE(ini.Load(Path("keep.gft")));
    EXPECT_EQ(ini.ReadString("Mine", "A", ""), "1");
    EXPECT_EQ(ini.ReadString("Title", "Extra", ""), "x");
    // Keys the look does not own, and the whole [Mine] section, survive, while a key it owns is
    // replaced by the value of a default look.
    EXPECT_EQ(ini.ReadInteger("Title", "Font Size", 0), 12);

    // The length 22 is given so that the NUL byte stays inside the string; built from the literal
    // alone, the string would end at the NUL.
    Write("nul.gft", std::string("[Title]\nFont Size=14\0\n", 22));
    TGraphFormat look = ChartShaped();
    std::string error;
    // A refused read reports a message and leaves the look as it was, and writing over that same
    // file is refused too.
    EXPECT_FALSE(ReadGraphFormat(Path("nul.gft"), look, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(look, ChartShaped());
    EXPECT_FALSE(WriteGraphFormat(Path("nul.gft"), look, &error));
}

TEST(GraphFormatName, ExtensionIsAlwaysGft) {
    // The extension is replaced, or added when there is none; the dot in the directory name "b.c"
    // is not taken as an extension.
    EXPECT_EQ(WithGraphFormatExtension("/a/b/look.txt"), "/a/b/look.gft");
    EXPECT_EQ(WithGraphFormatExtension("/a/b/look"), "/a/b/look.gft");
    EXPECT_EQ(WithGraphFormatExtension("/a/b.c/look.crft"), "/a/b.c/look.gft");
}

}  // namespace
}  // namespace curvalon
