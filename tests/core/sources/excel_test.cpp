// Workbooks: the text of a cell, sheets of .xlsx and .xls files made by real spreadsheet
// programs, the workbook as a table source, the table written into a sheet with the rest of
// the workbook kept, and damaged or hostile workbooks.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "../data/DataTestUtil.h"
#include "SourcesTestUtil.h"
#include "core/support/SupportTestUtil.h"
#include "data/DataTexts.h"
#include "data/ExcelFile.h"
#include "data/SeriesTexts.h"
#include "support/Progress.h"

namespace curvalon {
namespace {

using testutil::Extract;
using testutil::Rows;
using testutil::ScratchDir;
using testutil::Slurp;
using testutil::SourceFixture;
using testutil::Spit;
namespace fs = std::filesystem;
namespace st = series_text;

using Grid = std::vector<std::vector<std::string>>;

// Copies the range cell by cell through at(row, column) into a row-major grid. A range with no
// rows gives an empty grid, which is how the empty sheet compares equal to Grid{}.
Grid GridOf(const TSheetRange& r) {
    Grid g(static_cast<std::size_t>(r.rows));
    for (long long i = 0; i < r.rows; ++i)
        for (long long j = 0; j < r.cols; ++j) g[static_cast<std::size_t>(i)].push_back(r.at(i, j));
    return g;
}

// Reads the sheet by its zero-based position. A failure is only a non-fatal expectation carrying
// the path and the reader's message, so the test goes on and whatever the range holds is still
// returned for the next comparison to report.
Grid ReadGrid(const std::string& path, int sheet) {
    TSheetRange r;
    std::string err;
    EXPECT_TRUE(ReadWorkbookSheet(path, sheet, r, &err)) << path << ": " << err;
    return GridOf(r);
}

// Returns the sheet names in the order the workbook lists them. As in ReadGrid, a failure is
// recorded but the list is still returned.
std::vector<std::string> Sheets(const std::string& path) {
    std::vector<std::string> names;
    std::string err;
    EXPECT_TRUE(ListWorkbookSheets(path, names, &err)) << err;
    return names;
}

// Every entry of a zip archive by name.
std::map<std::string, std::string> Entries(const std::string& path) {
    // The map is keyed by entry name, so comparing two archives ignores the order of their
    // entries. A file that does not open as a zip gives an empty map rather than a failed
    // assertion.
    std::map<std::string, std::string> out;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t sb;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &sb);
        // The buffer is sized from the entry's uncompressed size before reading. An entry that
        // cannot be opened stays that many zero bytes.
        std::string bytes(sb.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (f) {
            zip_fread(f, bytes.data(), sb.size);
            zip_fclose(f);
        }
        out[sb.name] = bytes;
    }
    // The archive was opened read-only, so it is discarded rather than closed, and the file is
    // left as it was.
    zip_discard(z);
    return out;
}

// Writes a fresh archive with one entry per map element, in sorted name order. ZIP_TRUNCATE
// replaces any earlier archive at the path, which the loops below rely on when every case reuses
// one file name.
void MakeZip(const std::string& path, const std::map<std::string, std::string>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        // With a zero free flag, libzip neither copies nor frees the buffer and reads it only when
        // the archive is closed. The borrowed map therefore has to outlive zip_close, which it
        // does for the whole call.
        zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), s, 0), 0);
    }
    // The archive is actually written here, so a write failure shows at this check. An ASSERT in a
    // void helper only returns from the helper.
    ASSERT_EQ(zip_close(z), 0);
}

// Numbers keep seven significant digits (3.14159265358979 gives 3.141593). A whole number of up to
// ten characters is written out, and eleven digits switch to mantissa and E exponent. Text that
// parses as a number is formatted the same way. Error cells become NA, booleans become True or
// False, and a date cell shows the text it carries.
TEST(ExcelCellText, TextRule) {
    struct Case { TSheetCell cell; const char* text; };
    const Case cases[] = {
        {{TCellKind::Number, 3.14159265358979, ""}, "3.141593"},
        {{TCellKind::Number, 1234567890, ""}, "1234567890"},          // 10 characters: kept
        {{TCellKind::Number, 12345678901, ""}, "1.234568E10"},
        {{TCellKind::Number, 0.1, ""}, "0.1"},
        {{TCellKind::Number, -2.5, ""}, "-2.5"},
        {{TCellKind::Number, 1e20, ""}, "1E20"},
        {{TCellKind::Text, 0, "3.14159265358979"}, "3.141593"},       // a long number as text too
        {{TCellKind::Text, 0, "not a number at all"}, "not a number at all"},
        {{TCellKind::Text, 0, "温度"}, "温度"},
        {{TCellKind::Error, 0, "#DIV/0!"}, "NA"},
        {{TCellKind::Boolean, 1, ""}, "True"},
        {{TCellKind::Boolean, 0, ""}, "False"},
        {{TCellKind::Date, 45366, "2024/03/15"}, "2024/03/15"},
        {{TCellKind::Empty, 0, ""}, ""},
    };
    // The expected text is streamed after a failure so that the message names the case.
    for (const auto& c : cases) EXPECT_EQ(CellValueText(c.cell), c.text) << c.text;
}

// Serials count days in the 1900 system unless the second argument is true. The fraction is the
// time of day: 0.4375 × 24 = 10.5 hours, hence 10:30:00. A serial with no whole part prints only
// the time. Serials 59 and 61 give consecutive dates. In the 1904 system, serial 0 is 1904/01/01,
// and 2024/03/15 is 45366 − 1462 = 43904.
TEST(ExcelCellText, DateSerials) {
    EXPECT_EQ(DateSerialText(45366), "2024/03/15");
    EXPECT_EQ(DateSerialText(45366.4375), "2024/03/15 10:30:00");
    EXPECT_EQ(DateSerialText(0.4375), "10:30:00");
    EXPECT_EQ(DateSerialText(1), "1900/01/01");
    EXPECT_EQ(DateSerialText(59), "1900/02/28");
    EXPECT_EQ(DateSerialText(61), "1900/03/01");
    EXPECT_EQ(DateSerialText(0, true), "1904/01/01");
    EXPECT_EQ(DateSerialText(43904, true), "2024/03/15");
}

// The same CSV turned into .xlsx (shared strings) and .xls by the spreadsheet program.
TEST(ExcelRead, ValuesFromBothFormats) {
    // One expected grid serves both formats because cells already pass through the text rule. The
    // eleven-digit number arrives as 1.234568E10, and a tiny value keeps seven significant digits
    // as -0.0001234568.
    const Grid want = {{"name", "x", "y"},
                       {"a", "1", "3.141593"},
                       {"b", "2", "1234567890"},
                       {"c", "3", "1.234568E10"},
                       {"温度", "4.5", "-0.0001234568"}};
    // Each expectation streams the file name, so a mismatch shows which format failed.
    for (const char* f : {"values.xlsx", "values.xls"}) {
        EXPECT_EQ(Sheets(SourceFixture(f)), std::vector<std::string>{"values"}) << f;
        EXPECT_EQ(ReadGrid(SourceFixture(f), 0), want) << f;
    }
}

// Several sheets, dates, booleans, errors, inline strings, a used range away from A1.
TEST(ExcelRead, KindsOfCells) {
    for (const char* f : {"kinds.xlsx", "kinds.xls"}) {
        // ends_with(".xls") is false for "kinds.xlsx", so the flag picks out only the old format.
        const bool xls = std::string(f).ends_with(".xls");
        EXPECT_EQ(Sheets(SourceFixture(f)), (std::vector<std::string>{"data", "Second", "空", "Offset"})) << f;
        // Booleans and error values of the old format are not delivered by its reader: empty.
        const std::string t = xls ? "" : "True", fl = xls ? "" : "False", na = xls ? "" : "NA";
        // Row 1 holds the column names. The "when" column shows a date, a date with time and a
        // bare time. The text column keeps leading and trailing spaces and shows number text in
        // the rule's form.
        const Grid data = {{"x", "y", "when", "flag", "err", "text"},
                           {"1", "2.5", "2024/03/15", t, na, "INLINE"},
                           {"2", "3.141593", "2024/03/15 10:30:00", fl, na, "plain"},
                           {"3", "1234567890", "10:30:00", "", "", "1.234568E10"},
                           {"4", "-0.0001234568", "", "", "", "  spaced  "}};
        EXPECT_EQ(ReadGrid(SourceFixture(f), 0), data) << f;
        // Position 2 is the empty sheet 空, which reads successfully as a range of no rows.
        EXPECT_EQ(ReadGrid(SourceFixture(f), 2), Grid{}) << f;
        // The grid starts at the top-left corner of the used range, not at A1, and empty cells
        // inside the range come back as empty strings.
        EXPECT_EQ(ReadGrid(SourceFixture(f), 3), (Grid{{"top-left", "1", ""}, {"", "", "右下"}, {"2", "", ""}})) << f;
    }
}

// Members are built in declaration order, so engine exists before rd is constructed on it, and
// prompts exists before the scope that installs it. Every test gets a fresh fixture, scratch
// directory and message record.
class ExcelSourceTest : public ::testing::Test {
protected:
    FormulaEngine engine;
    ScriptedPrompter prompts;
    ScopedPrompter scope{prompts};
    TReadData rd{engine};
    TExcelSource xs;
    ScratchDir dir;
    std::vector<long long> masks;

    // Connects the workbook source to rd before each test body, so opening a workbook through rd
    // fills xs, as the tests check.
    void SetUp() override { InstallExcelLoader(rd, xs); }
};

// A "/Sheet:<name>" suffix on the path picks the sheet by name. The three-row Offset sheet becomes
// a 4 × 4 table: row 0 holds the names A0 to A3, column 0 numbers the rows 1 to 3, and the cells
// sit one right and one down. RowProgress is called once per row with the row and the total.
TEST_F(ExcelSourceTest, SheetIntoTheTable) {
    ScriptedProgress progress;
    std::vector<std::pair<long long, long long>> rows;
    xs.RowProgress = [&](long long r, long long R) { rows.emplace_back(r, R); };
    ASSERT_TRUE(rd.OpenSource(SourceFixture("kinds.xlsx") + "/Sheet:Offset", masks, &progress));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(progress.title, st::kReadingExcel);
    EXPECT_EQ(progress.last, 100);
    EXPECT_EQ(rows, (std::vector<std::pair<long long, long long>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(TExcelSource::StatusRowText(2, 3), "データの読み込み中 2/3");
    EXPECT_EQ(xs.SheetNames, (std::vector<std::string>{"data", "Second", "空", "Offset"}));
    // SheetIndex is zero-based, so Offset, the fourth sheet, is 3.
    EXPECT_EQ(xs.SheetIndex, 3);
    EXPECT_EQ(rd.SheetName, "Offset");
    EXPECT_EQ(rd.Ninit, 1);
    EXPECT_EQ(rd.NumberOfRow, 3);
    EXPECT_EQ(rd.Mask.size(), 3u);
    const Grid want = {{"A0", "A1", "A2", "A3"}, {"1", "top-left", "1", ""}, {"2", "", "", "右下"}, {"3", "2", "", ""}};
    ASSERT_EQ(rd.Table.RowCount(), 4);
    ASSERT_EQ(rd.Table.ColCount(), 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(rd.Table.Cell(c, r), want[r][c]) << r << "," << c;
    EXPECT_EQ(rd.ConfirmedFileName(), SourceFixture("kinds.xlsx") + "/Sheet:Offset");

    // Another sheet from the list.
    ASSERT_TRUE(xs.ReadSheet(rd, 0));
    EXPECT_EQ(rd.SheetName, "data");
    // The data sheet's five rows and six columns give a 6 × 7 table once the names row and number
    // column are added. Mask keeps one entry per sheet row, five here. INLINE sits in column 6,
    // the text column, of table row 2.
    EXPECT_EQ(rd.Table.RowCount(), 6);
    EXPECT_EQ(rd.Table.ColCount(), 7);
    EXPECT_EQ(rd.Mask.size(), 5u);
    EXPECT_EQ(rd.Table.Cell(6, 2), "INLINE");

    // The empty sheet: the table as reset.
    ASSERT_TRUE(xs.ReadSheet(rd, 2));
    EXPECT_EQ(rd.SheetName, "空");
    // An empty sheet leaves the table at its reset size of two rows, with NumberOfRow zero.
    EXPECT_EQ(rd.Table.RowCount(), 2);
    EXPECT_EQ(rd.NumberOfRow, 0);
}

// A sheet name the workbook no longer holds brings up one message naming it, and then the first
// sheet is read instead. Opening without any suffix reads the first sheet with no message.
TEST_F(ExcelSourceTest, MissingSheetNameFallsBackToTheFirst) {
    ASSERT_TRUE(rd.OpenSource(SourceFixture("values.xls") + "/Sheet:Gone", masks));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::SheetNotFound("Gone")});
    // The literal pins down the exact message text that SheetNotFound builds.
    EXPECT_EQ(prompts.texts()[0],
              "シート名Goneが見つかりませんでした。\nシート名が変更された可能性があります。\nシートを指定し直して下さい。");
    EXPECT_EQ(rd.SheetName, "values");
    // clear drops the recorded messages so the second open is checked on its own.
    prompts.clear();
    ASSERT_TRUE(rd.OpenSource(SourceFixture("values.xls"), masks));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(rd.SheetName, "values");
}

// Dates are texts: a formula that needs the date column drops every row.
TEST_F(ExcelSourceTest, DatesAreMissingValuesForFormulas) {
    // Ycol 2 is the y column and Xcol[1] = 1 the x column. Only table rows 2 to 5, the four
    // numeric rows, are kept, and the names row falls out as text. With Xcol[1] on column 3, the
    // dates, no row has a number and the extraction is empty.
    ASSERT_TRUE(rd.OpenSource(SourceFixture("kinds.xlsx"), masks));
    rd.Settings.Ycol = 2;
    rd.Settings.Xcol[1] = 1;
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
    EXPECT_EQ(Rows(Extract(rd)), (std::vector<long long>{2, 3, 4, 5}));
    rd.Settings.Xcol[1] = 3;
    ASSERT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
    EXPECT_TRUE(Extract(rd).obs.empty());
}

// ---- Writing --------------------------------------------------------------------------------------

class ExcelWriteTest : public ExcelSourceTest {
protected:
    // Each writing test works on a copy in its own scratch directory, so the fixtures never
    // change. copy_file with default options fails on an existing target, so each name is copied
    // once per test.
    std::string copyOf(const char* fixture, const char* name) {
        const std::string p = dir.file(name);
        fs::copy_file(SourceFixture(fixture), p);
        return p;
    }
    // Builds the table the way reading leaves it: cells start at row 1 and column 1, with row 0
    // and column 0 left free, so each size is one larger than the grid. The grid needs at least
    // one row, since its first row sets the column count.
    void table(const Grid& g) {
        rd.Table = TDataTable{};
        rd.Table.SetRowCount(static_cast<int>(g.size()) + 1);
        rd.Table.SetColCount(static_cast<int>(g[0].size()) + 1);
        for (std::size_t r = 0; r < g.size(); ++r)
            for (std::size_t c = 0; c < g[r].size(); ++c)
                rd.Table.SetCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, g[r][c]);
    }
};

TEST_F(ExcelWriteTest, IntoAnExistingSheetKeepsEverythingElse) {
    const std::string path = copyOf("kinds.xlsx", "w.xlsx");
    // The parts before and after are compared: the count must match, and every part except the
    // written sheet must match byte for byte, so styles, other sheets and shared strings are
    // untouched.
    const auto before = Entries(path);
    ASSERT_TRUE(rd.OpenSource(path + "/Sheet:Second", masks));
    table({{"a", "1.5"}, {"", "2e3"}});
    std::string saved;
    // saved receives the path actually written, which here is the same file.
    ASSERT_TRUE(xs.SaveTable(rd, path, &saved));
    EXPECT_EQ(saved, path);
    EXPECT_TRUE(prompts.shown.empty());
    const auto after = Entries(path);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before)
        if (name != "xl/worksheets/sheet2.xml") {
            EXPECT_EQ(after.at(name), bytes) << name;
        }
    // The block replaced A1:B2; "merged" in A4, the merge, the column width and B2's style stay.
    EXPECT_EQ(ReadGrid(path, 1), (Grid{{"a", "1.5"}, {"", "2000"}, {"", ""}, {"merged", ""}}));
    const std::string xml = after.at("xl/worksheets/sheet2.xml");
    // 2e3 is stored as the number 2000, and B2 keeps its style index. Text goes in as an inline
    // string, which is why the shared string part need not change.
    EXPECT_NE(xml.find("<c r=\"B2\" s=\"5\"><v>2000</v></c>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<mergeCell ref=\"A4:C4\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<col width=\"30\" customWidth=\"1\" min=\"1\" max=\"1\"/>"), std::string::npos);
    // The dimension grows to cover both the written block and the kept content in row 4.
    EXPECT_NE(xml.find("<dimension ref=\"A1:B4\"/>"), std::string::npos) << xml;
    EXPECT_EQ(Sheets(path), (std::vector<std::string>{"data", "Second", "空", "Offset"}));
    // The temporary file beside the workbook carries a leading dot, the name and the process id.
    // It must be gone after a successful save.
    EXPECT_FALSE(fs::exists(dir.file(".w.xlsx.~" + std::to_string(::getpid()))));
}

// A sheet name the workbook lacks makes the save append a new sheet. Only the workbook part, its
// relationships and the content types change, and one part is added for the sheet.
TEST_F(ExcelWriteTest, AbsentSheetIsAddedAtTheEnd) {
    const std::string path = copyOf("values.xlsx", "v.xlsx");
    const auto before = Entries(path);
    ASSERT_TRUE(rd.OpenSource(path, masks));
    xs.SheetNames = {"結果"};
    xs.SheetIndex = 0;
    table({{"x", "y"}, {"1", "-0.5"}, {"2", "NA"}, {"3", "1e400"}});
    ASSERT_TRUE(xs.SaveTable(rd, path));
    EXPECT_EQ(Sheets(path), (std::vector<std::string>{"values", "結果"}));
    // The written block reads back cell for cell, including NA and a value too large for a double.
    EXPECT_EQ(ReadGrid(path, 1), (Grid{{"x", "y"}, {"1", "-0.5"}, {"2", "NA"}, {"3", "1e400"}}));
    // The original sheet reads exactly as it does in the untouched fixture.
    EXPECT_EQ(ReadGrid(path, 0), ReadGrid(SourceFixture("values.xlsx"), 0));
    const auto after = Entries(path);
    EXPECT_EQ(after.size(), before.size() + 1);
    for (const auto& [name, bytes] : before)
        if (name != "xl/workbook.xml" && name != "xl/_rels/workbook.xml.rels" &&
            name != "[Content_Types].xml") {
            EXPECT_EQ(after.at(name), bytes) << name;
        }
    // 1e400 is beyond the limit for numbers: kept as text.
    EXPECT_NE(after.at("xl/worksheets/sheet2.xml").find("<t>1e400</t>"), std::string::npos);

    // Written again: the same sheet, not a second one.
    table({{"only"}});
    // A second save under the same name replaces that sheet, so the count stays at two.
    ASSERT_TRUE(xs.SaveTable(rd, path));
    EXPECT_EQ(Sheets(path).size(), 2u);
    EXPECT_EQ(ReadGrid(path, 1)[0][0], "only");
}

TEST_F(ExcelWriteTest, NewWorkbookAndOldFormatRefused) {
    table({{"p", "q"}, {"1", "2"}});
    xs.SheetNames = {"data"};
    const std::string fresh = dir.file("new.xlsx");
    ASSERT_TRUE(xs.SaveTable(rd, fresh));
    EXPECT_EQ(Sheets(fresh), std::vector<std::string>{"data"});
    EXPECT_EQ(ReadGrid(fresh, 0), (Grid{{"p", "q"}, {"1", "2"}}));

    const std::string old = dir.file("old.xls");
    fs::copy_file(SourceFixture("values.xls"), old);
    const std::string oldBytes = Slurp(old);
    prompts.answers = {false};
    EXPECT_FALSE(xs.SaveTable(rd, old));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kXlsReadOnly});
    // The refusal leaves no .xlsx beside the old file.
    EXPECT_FALSE(fs::exists(old + "x"));
    prompts.clear();
    prompts.answers = {true};
    std::string saved;
    ASSERT_TRUE(xs.SaveTable(rd, old, &saved));
    EXPECT_EQ(saved, old + "x");
    EXPECT_EQ(ReadGrid(saved, 0), (Grid{{"p", "q"}, {"1", "2"}}));
    EXPECT_EQ(Slurp(old), oldBytes);
}

// Each case either writes a bad file or names a bad sheet. It then checks for one message,
// unchanged bytes and a directory that still holds only that file, so no temporary copy survives a
// failure. A cut archive is reported like plain text.
TEST_F(ExcelWriteTest, FailuresLeaveTheWorkbook) {
    table({{"1"}});
    struct Case { const char* name; std::string bytes; std::string sheet; std::string message; };
    const std::string good = Slurp(SourceFixture("values.xlsx"));
    const Case cases[] = {
        {"not a zip", "plain text", "data", std::string(st::kWorkbookWriteFailed) + st::kNotWorkbook},
        {"cut in half", good.substr(0, good.size() / 2), "data", std::string(st::kWorkbookWriteFailed) + st::kNotWorkbook},
        {"bad sheet name", good, "a/b", st::kBadSheetName},
        {"name too long", good, std::string(32, 'x'), st::kBadSheetName},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("f.xlsx");
        Spit(path, c.bytes);
        prompts.clear();
        xs.SheetNames = {c.sheet};
        xs.SheetIndex = 0;
        EXPECT_FALSE(xs.SaveTable(rd, path)) << c.name;
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(Slurp(path), c.bytes) << c.name;
        std::size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
        EXPECT_EQ(files, 1u) << c.name;  // no temporary file left
    }
    // 31 characters is the longest accepted name, and 32 is refused. Non-ASCII names are accepted,
    // while an empty name or one wrapped in apostrophes is refused.
    EXPECT_TRUE(IsValidSheetName(std::string(31, 'x')));
    EXPECT_TRUE(IsValidSheetName("結果シート"));
    EXPECT_FALSE(IsValidSheetName("'quoted'"));
    EXPECT_FALSE(IsValidSheetName(""));
}

// A workbook is replaced as every file the program writes: its mode is kept, a symbolic link
// stays a link and the file it names is written, and a workbook the user may not write is
// refused with the system's reason and left as it was (run where permissions apply).
TEST_F(ExcelWriteTest, ReplacedLikeEveryOtherFile) {
    table({{"x"}, {"1"}});
    xs.SheetNames = {"data"};
    xs.SheetIndex = 0;
    const std::string real = copyOf("values.xlsx", "real.xlsx");
    ::chmod(real.c_str(), 0640);
    const std::string link = dir.file("link.xlsx");
    fs::create_symlink(real, link);
    // Saving through a symbolic link writes the file it names and leaves the link a link.
    ASSERT_TRUE(xs.SaveTable(rd, link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Sheets(real), (std::vector<std::string>{"values", "data"}));
    EXPECT_EQ(ReadGrid(real, 1), (Grid{{"x"}, {"1"}}));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string locked = copyOf("values.xlsx", "locked.xlsx");
    // The scratch directory is opened to other users so that the unprivileged process can create
    // its copy there.
    testutil::LetOthersThrough(dir.path());
    ::chmod(dir.path().c_str(), 0777);
    const std::string before = Slurp(locked);
    // The lambda reports whether the write was refused as required. Its copy is made read-only, so
    // the write must fail with the system's EACCES text in the message and leave the copy's bytes
    // unchanged.
    const bool refused = testutil::RunUnprivileged([&] {
        std::string copy = locked + ".mine";
        { std::ofstream(copy, std::ios::binary) << before; }
        // If chmod fails, the check ends as not refused, so it cannot pass without a read-only
        // copy.
        if (::chmod(copy.c_str(), 0444) != 0) return false;
        std::string error;
        if (WriteXlsxSheet(copy, "data", rd.Table, 1, 2, 1, 1, &error)) return false;
        return error.find(std::strerror(EACCES)) != std::string::npos && Slurp(copy) == before;
    });
    EXPECT_TRUE(refused);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.insert(e.path().filename().string());
    // Only these four files remain, so neither the save through the link nor the refused write
    // left a temporary file.
    EXPECT_EQ(names,
              (std::set<std::string>{"link.xlsx", "locked.xlsx", "locked.xlsx.mine", "real.xlsx"}));
}

// A formula overwritten by a value: shared formulas that hung on it keep their values and the
// calculation chain, which would name a cell without a formula, goes.
TEST_F(ExcelWriteTest, OverwrittenFormulas) {
    // A1 anchors a shared formula over A1:A3, and A2 and A3 point to it only by si. Writing 9 into
    // A1 removes the anchor, so A2 and A3 keep their cached values 2 and 3 with no formula left in
    // the sheet.
    const std::string ws =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<dimension ref=\"A1:A3\"/><sheetData>"
        "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">ROW()</f><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>2</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>3</v></c></row>"
        "</sheetData></worksheet>";
    const std::string path = dir.file("f.xlsx");
    // A minimal workbook built by hand: its calculation chain part names A1 and is listed in both
    // the relationships and the content types.
    MakeZip(path,
            {{"[Content_Types].xml",
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/></Types>"},
             {"_rels/.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
             {"xl/workbook.xml",
              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
             {"xl/_rels/workbook.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" Target=\"calcChain.xml\"/></Relationships>"},
             {"xl/calcChain.xml", "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c r=\"A1\" i=\"1\"/></calcChain>"},
             {"xl/worksheets/sheet1.xml", ws}});
    xs.SheetNames = {"S"};
    table({{"9"}});
    ASSERT_TRUE(xs.SaveTable(rd, path));
    const auto e = Entries(path);
    // The calculation chain must leave the archive, the workbook's relationships and the content
    // types together.
    EXPECT_EQ(e.count("xl/calcChain.xml"), 0u);
    EXPECT_EQ(e.at("xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    EXPECT_EQ(e.at("[Content_Types].xml").find("calcChain"), std::string::npos);
    EXPECT_EQ(e.at("xl/worksheets/sheet1.xml").find("<f"), std::string::npos);
    EXPECT_EQ(ReadGrid(path, 0), (Grid{{"9"}, {"2"}, {"3"}}));
}

// The spreadsheet program opens what was written, every sheet intact (only where it is
// installed).
TEST_F(ExcelWriteTest, OpensInTheSpreadsheetProgram) {
    // std::system returns nonzero when the shell finds no soffice, and the test is skipped then.
    if (std::system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "soffice not installed";
    const std::string path = copyOf("kinds.xlsx", "round.xlsx");
    ASSERT_TRUE(rd.OpenSource(path, masks));
    xs.SheetNames = {"追加"};
    table({{"x", "y"}, {"1", "2.5"}, {"2", "text"}});
    // One save appends the sheet 追加 and the next overwrites A1 of Second, so the conversion checks
    // both an added sheet and an edited one.
    ASSERT_TRUE(xs.SaveTable(rd, path));
    xs.SheetNames = {"Second"};
    table({{"new"}});
    ASSERT_TRUE(xs.SaveTable(rd, path));
    // HOME points at the scratch directory, so the program's profile is made there. The conversion
    // writes one round-<sheet>.csv per sheet, and its output goes to soffice.log for the failure
    // message.
    const std::string cmd = "cd '" + dir.path().string() +
                            "' && HOME='" + dir.path().string() + "' soffice --headless --convert-to "
                            "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' round.xlsx "
                            "> soffice.log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir.file("soffice.log"));
    EXPECT_EQ(Slurp(dir.file("round-追加.csv")), "x,y\n1,2.5\n2,text\n");
    // Only A1 was written, so B2 keeps the 42 it already held and A4 keeps its merged text.
    EXPECT_EQ(Slurp(dir.file("round-Second.csv")), "new,\n,42\n,\nmerged,\n");
    // The Offset sheet's content starts two rows and two columns in, which the CSV shows as empty
    // leading rows and columns.
    EXPECT_EQ(Slurp(dir.file("round-Offset.csv")), ",,,,\n,,,,\n,,top-left,1,\n,,,,右下\n,,2,,\n");
    const std::string data = Slurp(dir.file("round-data.csv"));
    EXPECT_EQ(data.substr(0, data.find('\n')), "x,y,when,flag,err,text");
    EXPECT_TRUE(fs::exists(dir.file("round-空.csv")));
}

// ---- Damaged and hostile workbooks --------------------------------------------------------------

TEST_F(ExcelSourceTest, BadWorkbooks) {
    const auto good = Entries(SourceFixture("values.xlsx"));
    // with and without copy the good archive's parts and replace or drop one, so each case differs
    // from a valid workbook in a single part.
    auto with = [&](const std::string& name, std::string bytes) {
        auto e = good;
        e[name] = std::move(bytes);
        return e;
    };
    auto without = [&](const std::string& name) {
        auto e = good;
        e.erase(name);
        return e;
    };
    const std::string sheetHead = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // 130 MB of spaces pack into a small part.
    std::string bomb = sheetHead + std::string(std::size_t{130} << 20, ' ') + "</sheetData></worksheet>";
    struct Case { const char* name; std::map<std::string, std::string> entries; std::string message; };
    // Corners at A1 and XFD1048576 span every column and are refused for their columns. A1 to
    // J1048576 is only ten columns but a million rows, and is refused for the table's size.
    const Case cases[] = {
        {"no workbook part", without("xl/workbook.xml"), st::kNotWorkbook},
        {"broken workbook XML", with("xl/workbook.xml", "<workbook><sheets>"), st::kNotWorkbook},
        {"broken sheet XML", with("xl/worksheets/sheet1.xml", sheetHead + "<row>"), st::kNotWorkbook},
        {"sheet part missing", without("xl/worksheets/sheet1.xml"), st::kNotWorkbook},
        {"bad cell reference", with("xl/worksheets/sheet1.xml", sheetHead + "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row></sheetData></worksheet>"),
         st::kNotWorkbook},
        {"corners far apart", with("xl/worksheets/sheet1.xml",
                                   sheetHead + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>"
                                               "</sheetData></worksheet>"),
         data_text::kTooManyColumns},
        {"many rows", with("xl/worksheets/sheet1.xml",
                           sheetHead + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"J1048576\"><v>2</v></c></row>"
                                       "</sheetData></worksheet>"),
         data_text::kTableTooLarge},
        {"unpacks too large", with("xl/worksheets/sheet1.xml", bomb), st::kWorkbookTooLarge},
    };
    // The cases hold their own copies, so the large string is released before the loop runs.
    bomb.clear();
    for (const auto& c : cases) {
        const std::string path = dir.file("bad.xlsx");
        MakeZip(path, c.entries);
        prompts.clear();
        // Opening each damaged archive must fail and show exactly that case's one message.
        EXPECT_FALSE(rd.OpenSource(path, masks)) << c.name;
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{c.message}) << c.name;
    }
    // Under both extensions, plain text, an empty file, 3000 bytes of the .xls and 2000 bytes of
    // the .xlsx are each reported as not a workbook, whatever the extension says.
    for (const char* name : {"bad.xlsx", "bad.xls"}) {
        const std::string path = dir.file(name);
        for (const std::string& bytes : {std::string("not a workbook"), std::string(""), Slurp(SourceFixture("values.xls")).substr(0, 3000),
                                         Slurp(SourceFixture("values.xlsx")).substr(0, 2000)}) {
            Spit(path, bytes);
            prompts.clear();
            EXPECT_FALSE(rd.OpenSource(path, masks)) << name << " " << bytes.size();
            EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kNotWorkbook}) << name << " " << bytes.size();
        }
    }
    prompts.clear();
    // A path with no file gives the cannot-open message followed by that path.
    EXPECT_FALSE(rd.OpenSource(dir.file("none.xlsx"), masks));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{st::kCannotOpen + dir.file("none.xlsx")});
}

// ---- Workbooks small on disk and large inside ------------------------------------------------------

const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

std::string Repeat(const std::string& piece, std::size_t n) {
    std::string s;
    // Reserving first keeps the multi-million-piece strings below from reallocating as they grow.
    s.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

std::string SheetXml(const std::string& body) {
    // Wraps rows in a worksheet of the main namespace, with no XML declaration and no dimension.
    return std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + body + "</sheetData></worksheet>";
}
std::string SstXml(const std::string& items) { return std::string("<sst xmlns=\"") + kMain + "\">" + items + "</sst>"; }

// Rows 1 .. 3 of x, y: 1 3, 2 5, 3 7.
std::string DataRows() {
    std::string s;
    // Column A holds r and column B holds 2r + 1, each with explicit row and cell references.
    for (int r = 1; r <= 3; ++r)
        s += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
             "</v></c><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(2 * r + 1) + "</v></c></row>";
    return s;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC signals AddressSanitizer through __SANITIZE_ADDRESS__ and Clang through __has_feature. Any
// other build counts as unsanitized.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Returns the kB value of the first line of /proc/self/status that starts with field, or -1 if
// none does. Callers pass the name with its colon, so skipping one more character lands in the
// padding, which atoll passes over before the digits.
long long StatusKb(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field) + 1);
    return -1;
}

// What reading sheet 0 gave, and the most memory the read held on top of what was there.
struct Outcome {
    bool ok = false;
    std::string error;
    Grid grid;  // the first three rows and columns at most
    // rows and cols are the full size of the range, even when grid holds fewer cells.
    long long rows = 0, cols = 0;
    long long growthMb = -1;  // -1 when it could not be measured
    std::string exit;        // how the reading process ended when it did not report
};

// Reads in a child process whose address space is limited to what it holds plus `limitMb`, so
// that a reader that builds what the file describes instead of what its cells need fails here
// instead of taking the machine's memory. Builds with sanitizers reserve terabytes of address
// space up front; there the limit is left off and only the outcome is checked.
Outcome ReadBounded(const std::string& path, long long limitMb) {
    int fds[2];
    // The child reports through a pipe. The parent reads to end of file before it waits, so a
    // large report cannot fill the pipe and block the child.
    if (::pipe(fds) != 0) return {false, "pipe", {}, 0, 0, -1, "pipe failed"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Writing 5 to clear_refs resets the peak resident size, so VmHWM afterwards counts only
        // from this point.
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long long base = StatusKb("VmRSS:");
        if (!kSanitized) {
            // The limit is the current virtual size plus limitMb, converted to bytes. With VmSize
            // at 200000 kB and limitMb at 1024, it is (200000 + 1048576) × 1024 bytes. Allocations
            // past it fail instead of growing.
            const rlim_t room = static_cast<rlim_t>(StatusKb("VmSize:") + limitMb * 1024) * 1024;
            rlimit lim{room, room};
            ::setrlimit(RLIMIT_AS, &lim);
        }
        TSheetRange r;
        std::string err;
        const bool ok = ReadWorkbookSheet(path, 0, r, &err);
        const long long peak = StatusKb("VmHWM:");
        std::ostringstream out;
        // Each field is written as its length, a colon and its bytes, so error texts containing
        // colons or newlines come back whole.
        auto field = [&](const std::string& s) { out << s.size() << ':' << s; };
        field(ok ? "1" : "0");
        field(err);
        field(std::to_string(r.rows));
        field(std::to_string(r.cols));
        // Growth is the peak minus the resident size at the start, converted from kB to MB by
        // dividing by 1024. It is -1 when either reading is missing.
        field(std::to_string(base >= 0 && peak >= 0 ? (peak - base) / 1024 : -1));
        for (long long i = 0; i < std::min<long long>(r.rows, 3); ++i)
            for (long long j = 0; j < std::min<long long>(r.cols, 3); ++j) field(r.at(i, j));
        const std::string bytes = out.str();
        // A short write goes on from where it stopped until every byte is in the pipe.
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent closed its copy of the write end, so read sees end of file once the child has
    // exited.
    std::string bytes;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome o;
    // A child that died by a signal, exited nonzero or reported nothing sets only exit, leaving ok
    // false and growthMb at -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.empty()) {
        o.exit = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "status " + std::to_string(WEXITSTATUS(status));
        return o;
    }
    std::vector<std::string> fields;
    // Splits the length-prefixed fields in order: flag, error, rows, columns and growth, then up
    // to three by three cell texts, row by row.
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t colon = bytes.find(':', at);
        const std::size_t len = std::stoul(bytes.substr(at, colon - at));
        fields.push_back(bytes.substr(colon + 1, len));
        at = colon + 1 + len;
    }
    o.ok = fields[0] == "1";
    o.error = fields[1];
    o.rows = std::stoll(fields[2]);
    o.cols = std::stoll(fields[3]);
    o.growthMb = std::stoll(fields[4]);
    // The cell texts start after the five fixed fields.
    std::size_t k = 5;
    for (long long i = 0; i < std::min<long long>(o.rows, 3); ++i) {
        o.grid.emplace_back();
        for (long long j = 0; j < std::min<long long>(o.cols, 3); ++j) o.grid.back().push_back(fields[k++]);
    }
    return o;
}

// Every workbook below is a few dozen kilobytes to a few megabytes zipped and holds millions of
// tiny elements, text pieces, strings or names. Each must be read with memory in proportion to
// its cells, or refused with the reason; the limit of the reading process is far below what a
// tree of its elements takes (some 60 bytes a node: 16 million elements are a gigabyte).
TEST(ExcelHostile, MillionsOfTinyThingsInside) {
    // Each case changes parts of the good workbook and zips it under 5 MiB. It reads sheet 0 in a
    // child allowed 1024 MB more, then checks either the first cells or the exact refusal, and
    // finally the peak growth against the case's allowance.
    const auto good = Entries(SourceFixture("values.xlsx"));
    ScratchDir dir;
    const std::string sstPart = "xl/sharedStrings.xml", sheetPart = "xl/worksheets/sheet1.xml";
    const Grid data = {{"1", "3"}, {"2", "5"}, {"3", "7"}};
    std::string distinct;
    // Builds 1.5 million distinct element names: n0, n1 and so on.
    for (int i = 0; i < 1'500'000; ++i) distinct += "<n" + std::to_string(i) + "/>";
    std::string manySheets;
    // The 70000 sheet entries all share one name, one id and one relationship.
    for (int i = 0; i < 70'000; ++i) manySheets += "<sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/>";
    std::string sharedUse;
    // Builds 3000 cells without references, each using shared string 0.
    for (int r = 1; r <= 3000; ++r) sharedUse += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c></row>";
    // Entity a is 1000 characters and b is a thousand a's, so each &b; expands to a million
    // characters and the cell to three million. The case expects the not-a-workbook refusal
    // instead of the expansion.
    const std::string laughs = "<!DOCTYPE worksheet [<!ENTITY a \"" + Repeat("x", 1000) + "\"><!ENTITY b \"" + Repeat("&a;", 1000) +
                               "\">]>" + SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&b;&b;&b;</t></is></c></row>");

    struct Case {
        const char* name;
        std::map<std::string, std::string> parts;  // replaced or added parts
        std::string message;                       // empty: read, giving `grid`
        Grid grid;
        long long allowedMb;  // memory the read may hold at its peak
    };
    // Five cases must read. Unknown elements and empty string items are passed over, and 16
    // million pieces in one value are not kept. Five million cells in one row run past XFD, the
    // last column, while 100 to a row they form a used range of empty cells. The 64 kB string used
    // 3000 times would give about 196 MB of cell text and is refused.
    const Case cases[] = {
        {"16 million unknown elements among the cells",
         {{sheetPart, SheetXml(DataRows() + Repeat("<x/>", 16'000'000))}}, "", data, 64},
        {"4 million shared strings, two of them used",
         {{sheetPart, SheetXml(DataRows() + "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>0</v></c><c r=\"B4\" t=\"s\"><v>3999999</v></c></row>")},
          {sstPart, SstXml("<si><t>first</t></si>" + Repeat("<si><t/></si>", 3'999'998) + "<si><r><t>la</t></r><r><t>st</t></r></si>")}},
         "", {{"1", "3"}, {"2", "5"}, {"3", "7"}}, 64},
        {"16 million text pieces in one value",
         {{sheetPart, SheetXml(DataRows() + "<row r=\"4\"><c r=\"A4\"><v>" + Repeat("1<b/>", 16'000'000) + "</v></c></row>")}},
         "", data, 160},
        {"5 million empty cells in one row: past the last column",
         {{sheetPart, SheetXml("<row r=\"1\">" + Repeat("<c/>", 5'000'000) + "</row>")}}, st::kNotWorkbook, {}, 64},
        {"5 million empty cells, 100 to a row: a used range of empty cells",
         {{sheetPart, SheetXml(Repeat("<row>" + Repeat("<c/>", 100) + "</row>", 50'000))}}, "",
         {{"", "", ""}, {"", "", ""}, {"", "", ""}}, 300},
        {"1.5 million distinct element names",
         {{sheetPart, SheetXml(DataRows() + distinct)}}, st::kWorkbookTooComplex, {}, 100},
        {"elements nested 8 million deep",
         {{sheetPart, SheetXml(DataRows() + Repeat("<x>", 8'000'000) + Repeat("</x>", 8'000'000))}}, st::kWorkbookTooComplex, {}, 100},
        {"70000 sheet entries",
         {{"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMain +
                                  "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" + manySheets +
                                  "</sheets></workbook>"}},
         st::kTooManySheets, {}, 64},
        {"a shared string of 64 kB used by 3000 cells",
         {{sheetPart, SheetXml(sharedUse)}, {sstPart, SstXml("<si><t>" + Repeat("z", 65536) + "</t></si>")}}, st::kSheetTextTooLarge, {}, 400},
        {"entities expanding a thousand times a thousand", {{sheetPart, laughs}}, st::kNotWorkbook, {}, 64},
    };
    for (const auto& c : cases) {
        auto parts = good;
        for (const auto& [name, bytes] : c.parts) parts[name] = bytes;
        const std::string path = dir.file("hostile.xlsx");
        MakeZip(path, parts);
        // The parts are freed before the child is forked.
        parts.clear();
        // std::uintmax_t{5} << 20 is 5 MiB, the most any zipped case may take on disk.
        EXPECT_LT(fs::file_size(path), std::uintmax_t{5} << 20) << c.name;
        const Outcome o = ReadBounded(path, 1024);
        // The test stops at the first case whose child did not report, since that outcome has no
        // fields to compare.
        ASSERT_TRUE(o.exit.empty()) << c.name << ": the reading process ended with " << o.exit;
        if (c.message.empty()) {
            EXPECT_TRUE(o.ok) << c.name << ": " << o.error;
            EXPECT_EQ(o.grid, c.grid) << c.name;
        } else {
            EXPECT_FALSE(o.ok) << c.name;
            EXPECT_EQ(o.error, c.message) << c.name;
        }
        if (!kSanitized) {
            // The peak comes from /proc/self/status (VmHWM, reset through clear_refs): without it
            // there is no check, which must not pass unseen.
            EXPECT_GE(o.growthMb, 0)
                << c.name << ": the reading process could not measure its peak memory";
            EXPECT_LE(o.growthMb, c.allowedMb) << c.name;
        }
    }
}

// The shapes of string items and cells that a spreadsheet program writes, read as they stream
// past: runs, phonetic runs left out, a prefix on every element, CDATA, entities, strings
// used out of order and after many unused ones, values that are not what their type says.
TEST(ExcelRead, StringItemsAndCellValues) {
    auto parts = Entries(SourceFixture("values.xlsx"));
    const std::string x = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // Every element carries an x: prefix. Item 1 joins the runs ri and ch, skipping formatting, a
    // second text in a run and the phonetic run, so it reads rich. Item 2 keeps its spaces and
    // decodes &amp;, and item 3 is number text. A thousand unused items put the CDATA item at
    // index 1004.
    parts["xl/sharedStrings.xml"] =
        "<x:sst xmlns:x=\"" + x + "\">"
        "<x:si><x:t>plain</x:t></x:si>"
        "<x:si><x:r><x:rPr><x:b/></x:rPr><x:t>ri</x:t></x:r><x:r><x:t>ch</x:t><x:t>not this</x:t></x:r>"
        "<x:rPh sb=\"0\" eb=\"1\"><x:t>ふりがな</x:t></x:rPh></x:si>"
        "<x:si><x:t xml:space=\"preserve\">  a &amp; b  </x:t></x:si>"
        "<x:si><x:t>3.14159265358979</x:t></x:si>" +
        Repeat("<x:si><x:t>unused</x:t></x:si>", 1000) + "<x:si><x:t><![CDATA[<last>]]></x:t></x:si></x:sst>";
    // Rows 2 and 4 have cells without references, and row 4 has no number, so their positions
    // follow the previous cell and row. An index past the last item and an empty index both give
    // empty cells. The str cell shows its cached text, not the formula.
    parts["xl/worksheets/sheet1.xml"] =
        "<x:worksheet xmlns:x=\"" + x + "\"><x:dimension ref=\"A1:C4\"/><x:sheetData>"
        "<x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>1004</x:v></x:c><x:c r=\"B1\" t=\"s\"><x:v>1</x:v></x:c>"
        "<x:c r=\"C1\" t=\"s\"><x:v>2</x:v></x:c></x:row>"
        "<x:row r=\"2\"><x:c t=\"s\"><x:v>3</x:v></x:c><x:c t=\"s\"><x:v>0</x:v></x:c><x:c t=\"s\"><x:v>99999</x:v></x:c></x:row>"
        "<x:row r=\"3\"><x:c t=\"inlineStr\"><x:is><x:r><x:t>in</x:t></x:r><x:t>line</x:t></x:is></x:c>"
        "<x:c t=\"str\"><x:f>A1</x:f><x:v>formula text</x:v></x:c><x:c t=\"b\"><x:v>1</x:v></x:c></x:row>"
        "<x:row><x:c><x:v><![CDATA[2.5]]></x:v></x:c><x:c t=\"e\"><x:v>#N/A</x:v></x:c><x:c t=\"s\"><x:v></x:v></x:c></x:row>"
        "</x:sheetData></x:worksheet>";
    ScratchDir dir;
    const std::string path = dir.file("shapes.xlsx");
    MakeZip(path, parts);
    EXPECT_EQ(ReadGrid(path, 0), (Grid{{"<last>", "rich", "  a & b  "},
                                      {"3.141593", "plain", ""},
                                      {"inline", "formula text", "True"},
                                      {"2.5", "NA", ""}}));
}

// Writing goes through trees of the parts it edits: a workbook that reads, because reading
// passes over what it does not need, but whose parts hold more elements than a tree should,
// is refused and left as it was.
TEST(ExcelHostile, WriteRefusesPartsTooLargeForATree) {
    auto parts = Entries(SourceFixture("values.xlsx"));
    std::string& wb = parts["xl/workbook.xml"];
    // Nine million empty elements go just before the workbook part's final closing tag. Listing
    // sheets still works, but writing must refuse with the too-complex message and leave the bytes
    // unchanged.
    wb.insert(wb.rfind("</"), Repeat("<x/>", 9'000'000));
    ScratchDir dir;
    const std::string path = dir.file("junk.xlsx");
    MakeZip(path, parts);
    parts.clear();
    EXPECT_EQ(Sheets(path), std::vector<std::string>{"values"});
    const std::string before = Slurp(path);
    TDataTable t;
    // A 2 × 2 table with a single value at column 1, row 1, the first cell past the header row and
    // column.
    t.SetColCount(2);
    t.SetRowCount(2);
    t.SetCell(1, 1, "1");
    std::string err;
    EXPECT_FALSE(WriteXlsxSheet(path, "values", t, 1, 1, 1, 1, &err));
    EXPECT_EQ(err, st::kWorkbookTooComplex);
    EXPECT_EQ(Slurp(path), before);
}

}  // namespace
}  // namespace curvalon
