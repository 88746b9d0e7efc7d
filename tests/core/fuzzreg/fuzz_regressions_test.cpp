// Inputs the fuzz targets found troublesome, kept in tests/data/fuzz-regressions/<kind>/ and
// read here the way the program reads them: each must give its clean refusal (the message
// the user sees) or its result, without sizing anything by counts the file does not back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "analyses/AnalysesTexts.h"
#include "analyses/FactorAnova.h"
#include "core/support/SupportTestUtil.h"
#include "data/ExcelFile.h"
#include "data/ReadData.h"
#include "data/SdfFile.h"
#include "data/SeriesSource.h"
#include "data/SeriesTexts.h"
#include "files/IniFile.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

namespace fs = std::filesystem;
using testutil::ScratchDir;

std::string Regression(const std::string& name) {
    return std::string(CURVALON_TEST_DATA) + "/fuzz-regressions/" + name;
}

struct Case {
    const char* file;
    // What reading it must show; empty when it must read without a box.
    std::vector<std::string> shown;
    // Reads the copy at path; the result the case expects.
    std::function<bool(const std::string& path)> read;
    bool result;
};

bool OpenAsSource(const std::string& path) {
    FormulaEngine eng;
    TReadData rd(eng);
    TSeriesSource source;
    InstallSeriesLoaders(rd, source);
    std::vector<long long> masked;
    return rd.OpenSource(path, masked);
}

TEST(FuzzRegressions, EachInputGetsItsCleanOutcome) {
    const std::vector<Case> cases = {
        // Samples declared with no interval channel to hold them: nothing in the file backs
        // the 6.5 million rows the table would have been given.
        {"sdf/samples-without-channels.sdf", {series_text::kBadCounts},
         [](const std::string& p) { return TSDFdata().ExecLoadHeader(p); }, false},
        {"sdf/samples-without-channels.sdf", {series_text::kBadCounts}, OpenAsSource, false},
        // No burst at all: the length check has nothing to weigh the 63 million samples
        // against, and they sized the sample arrays on their own.
        {"sdf/no-bursts.sdf", {series_text::kBadCounts},
         [](const std::string& p) { return TSDFdata().ExecLoadHeader(p); }, false},
        {"sdf/no-bursts.sdf", {series_text::kBadCounts}, OpenAsSource, false},
        // An extended-comment offset of 2^63 - 1: adding the length field's two bytes to it
        // overflowed. It lies beyond the file: the header reads with its own comment.
        {"sdf/comment-offset-int64-max.sdf", {},
         [](const std::string& p) {
             TSDFdata d;
             return d.ExecLoadHeader(p) && d.AddrExt == std::numeric_limits<std::int64_t>::max() &&
                    d.LoadBlockData(0);
         },
         true},
        // The same record as text: burst lines with no interval channel. It read, but saved as
        // SDF it did not read back, since the binary header refuses those counts.
        {"tsd/samples-without-channels.tsd", {series_text::kBadCounts},
         [](const std::string& p) { return TSDFdata().ExecLoadHeader(p); }, false},
        {"tsd/samples-without-channels.tsd", {series_text::kBadCounts}, OpenAsSource, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        // Readers may rewrite what they read (old SDF versions are converted): work on a copy.
        const std::string path = dir.file(fs::path(c.file).filename().string());
        fs::copy_file(Regression(c.file), path);
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        EXPECT_EQ(c.read(path), c.result);
        EXPECT_EQ(pr.texts(), c.shown);
    }
}

// Workbooks the system's .xls reader fails on. One names a directory entry with a 29184-byte
// name (64 at most): the reader converted that many bytes from its 64-byte field, reading off
// its stack; it is refused before the reader sees it. On the other the reader frees a cell's
// text twice; the reader runs apart from the program, so the program goes on. Both are
// refused as no workbook, in the listing and in the reading of a sheet.
TEST(FuzzRegressions, WorkbooksTheSystemReaderFailsOnAreRefused) {
    for (const char* file : {"xls/directory-name-too-long.xls", "xls/cell-text-freed-twice.xls"}) {
        SCOPED_TRACE(file);
        ScratchDir dir;
        const std::string path = dir.file("book.xls");
        fs::copy_file(Regression(file), path);
        std::vector<std::string> names{"kept"};
        std::string error;
        EXPECT_FALSE(ListWorkbookSheets(path, names, &error));
        EXPECT_EQ(error, series_text::kNotWorkbook);
        EXPECT_EQ(names, std::vector<std::string>{"kept"});
        error.clear();
        TSheetRange range;
        EXPECT_FALSE(ReadWorkbookSheet(path, 0, range, &error));
        EXPECT_EQ(error, series_text::kNotWorkbook);
    }
}

// Level files: every further line is a grid row as wide as the first line, so a first line of
// many commas above many empty lines built a grid quadratic in the file. More factor columns
// than there can be variables are refused with the reason; the widest allowed grid still reads.
TEST(FuzzRegressions, LevelFileWiderThanTheVariablesIsRefused) {
    const std::string blankLines(2000, '\n');
    const struct {
        const char* name;
        std::string text;
        bool read;
        int cols;  // factor columns plus the row-number column, when read
    } cases[] = {
        {"100 factors over empty lines", std::string(99, ',') + blankLines, false, 0},
        {"4000 factors", std::string(3999, ',') + "\n1\n", false, 0},
        {"99 factors", std::string(98, ',') + "\n1,2\n", true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter pr;
        ScopedPrompter scope(pr);
        TLevelGrid grid = NewLevelGrid(2);
        const TLevelGrid before = grid;
        std::string why;
        EXPECT_EQ(ReadLevelFileText(c.text, grid, &why), c.read);
        if (!c.read) {
            EXPECT_EQ(why, analyses_text::FillIn(analyses_text::kLevelFileTooManyFactors, {"99"}));
            EXPECT_EQ(grid.cells, before.cells);
            ScratchDir dir;
            const std::string path = dir.file("wide.lsv");
            {
                std::ofstream(path, std::ios::binary) << c.text;
            }
            EXPECT_FALSE(LoadLevelFile(path, grid));
            EXPECT_EQ(pr.texts(), std::vector<std::string>{
                                      analyses_text::FillIn(analyses_text::kLevelFileReadFailed, {why})});
            EXPECT_EQ(grid.cells, before.cells);
        } else {
            EXPECT_EQ(grid.cols(), c.cols);
            EXPECT_EQ(grid.rows(), 2);
            EXPECT_EQ(grid.cells[1][1], "1");
            EXPECT_EQ(grid.cells[1][2], "2");
        }
    }
}

// An ini file's text as the program writes it back reads as the same keys, and writing that
// changes nothing more.
TEST(FuzzRegressions, IniTextWrittenBackReadsTheSame) {
    const struct {
        const char* name;
        std::string bytes;
        const char* section;  // a key "key" of this section must read as "v"
    } cases[] = {
        // Two marks: the second is not a mark of the written text's first line.
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF[A]\nkey=v\n", "A"},
        {"two marks and a comment", "\xEF\xBB\xBF\xEF\xBB\xBF; c\n[a]\nkey=v\n", "A"},
        {"mark, bad bytes after it", "\xEF\xBB\xBF\xEF\xBB\xBFx\xFF\x99\n[B]\nkey=v\r\n", "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIniFile first, second;
        std::string err;
        ASSERT_TRUE(first.LoadFromText(c.bytes, &err)) << err;
        EXPECT_EQ(first.ReadString(c.section, "key", "missing"), "v");
        const std::string text = first.Text();
        ASSERT_TRUE(second.LoadFromText(text, &err)) << err;
        EXPECT_EQ(second.ReadString(c.section, "key", "missing"), "v");
        EXPECT_EQ(second.ReadSections(), first.ReadSections());
        EXPECT_EQ(second.Text(), text);
    }
}

}  // namespace
}  // namespace curvalon
