// The row reader of streamed runs parses slabs of a file on several threads; whatever the cut
// of slabs and parts, it must give exactly the rows the line source gives one by one (the same
// field texts, the same numbers), hand over to the line source where a line needs decoding or
// is too long, and fail at the same line with the same message.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "DataTestUtil.h"
#include "data/CellText.h"
#include "data/CsvLineSource.h"
#include "data/CsvRowReader.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"
#include "support/TextFile.h"

namespace curvalon {
namespace {

using testutil::ScratchDir;
using testutil::Spit;
using testutil::ToCp932;

struct Row {
    std::vector<std::string> fields;
    std::vector<double> numbers;
    bool numbersOnly = false;  // read without its fields
    bool operator==(const Row&) const = default;
};

struct Result {
    std::vector<Row> rows;  // the lines read (a skipped line leaves an empty row)
    std::string error;
    long long lines = 0;
};

// Line i is skipped when skip(i), read otherwise, until the end.
template <class Skip>
Result Reference(const std::string& path, std::size_t maxField, const std::vector<int>& cols,
                 std::size_t maxLine, Skip skip) {
    Result out;
    TCsvLineSource src(maxLine);
    EXPECT_TRUE(src.open(path, nullptr));
    std::string line;
    std::vector<std::string> fields;
    for (long long i = 0;; ++i) {
        if (skip(i)) {
            if (!src.skipLine()) break;
            out.rows.emplace_back();
            continue;
        }
        if (!src.readLine(line)) break;
        SplitFieldsInto(line, ',', maxField, fields);
        Row r{std::vector<std::string>(fields.begin() + 1, fields.begin() + 1 + static_cast<std::ptrdiff_t>(maxField)), {}};
        for (int c : cols) r.numbers.push_back(ParseCellNumber(fields[static_cast<std::size_t>(c)]).value_or(kNotANumberCell));
        out.rows.push_back(r);
    }
    out.error = src.error();
    out.lines = src.lineCount();
    return out;
}

// Line i is read with its numbers only when numbersOnly(i).
template <class Skip, class NumbersOnly>
Result Parallel(const std::string& path, TCsvRowReader::Options o, Skip skip, NumbersOnly numbersOnly) {
    Result out;
    TCsvRowReader rd;
    const std::size_t maxField = o.maxField;
    const std::vector<int> cols = o.numberCols;
    EXPECT_TRUE(rd.open(path, std::move(o), nullptr));
    std::vector<std::string> fields;
    std::vector<double> numbers(cols.size());
    for (long long i = 0;; ++i) {
        if (skip(i)) {
            if (!rd.skip()) break;
            out.rows.emplace_back();
            continue;
        }
        if (numbersOnly(i)) {
            if (!rd.readNumbers(numbers.data())) break;
            out.rows.push_back({{}, numbers, true});
            continue;
        }
        if (!rd.read(fields, numbers.data())) break;
        out.rows.push_back({std::vector<std::string>(fields.begin() + 1, fields.begin() + 1 + static_cast<std::ptrdiff_t>(maxField)), numbers});
    }
    out.error = rd.error();
    out.lines = rd.lineCount();
    return out;
}

// Slab sizes from a few bytes (every line crosses a slab) to larger than the file, every slab
// parsed in parts: on one to three threads, and for the slabs of many lines on one to eight
// whatever the machine's cores (the program takes up to four).
std::vector<TCsvRowReader::Options> Cuts(std::size_t maxField, std::vector<int> cols, std::size_t maxLine) {
    std::vector<TCsvRowReader::Options> v;
    for (std::size_t slab : {1, 7, 64, 4096, 1 << 20})
        for (unsigned threads = 1; threads <= (slab < 4096 ? 3u : 8u); ++threads) {
            TCsvRowReader::Options o;
            o.maxField = maxField;
            o.numberCols = cols;
            o.threads = threads;
            o.slabBytes = slab;
            o.parallelMinBytes = 0;
            o.maxLineBytes = maxLine;
            v.push_back(o);
        }
    return v;
}

std::string RandomLines(std::size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    const char* ends[] = {"\n", "\r\n", "\r"};
    const char* cells[] = {"1.5", " -2e3 ", "\"4\"", "", "x", "NA", "1e400", "+.5", "7,\"8,9\"", "\"\""};
    std::string s;
    while (s.size() < bytes) {
        const int n = static_cast<int>(rng() % 5);
        for (int c = 0; c <= n; ++c) {
            if (c) s += ',';
            s += cells[rng() % 10];
        }
        s += ends[rng() % 3];
        if (rng() % 17 == 0) s += ends[rng() % 3];  // an empty line
    }
    return s;
}

TEST(CsvRowReader, SameRowsAsTheLineSourceWhateverTheCut) {
    ScratchDir dir;
    const std::string bom(kUtf8Bom);
    struct File {
        const char* what;
        std::string bytes;
    } files[] = {
        {"empty", ""},
        {"one line without a line end", "1,2"},
        {"only line ends", "\r\n\n\r\r\n"},
        {"a CR as the last byte", "1,2\r3,4\r"},
        {"CR LF, CR and LF mixed", "1,2\r\n3,4\r5,6\n7,8"},
        {"quotes: a separator inside them still separates", "a,\"b,c\",d\n\"1\",\"2.5\"\n"},
        {"spaces around numbers, words, NA, overflow", " 1 , x ,NA,1e400\n-0,+.5e1,.,1e-400\n"},
        {"fewer and more fields than kept", "1\n1,2,3,4,5,6,7\n,,\n"},
        {"empty lines in between", "1,2\n\n\n3,4\r\n\r\n5,6\n"},
        {"byte-order mark", bom + "1,2\r\n3,4\n"},
        {"UTF-8 item names in the first line", "温度,時間\n1,2\n3,4\n"},
        {"code page 932 item names", ToCp932("温度,時間") + "\r\n1,2\r\n3,4\r\n"},
        {"random, long, a non-ASCII line late",
         RandomLines(20000, 5) + ToCp932("値,1") + "\n" + RandomLines(3000, 6)},
        {"random, long, ASCII", RandomLines(50000, 7)},
    };
    const std::vector<int> cols = {1, 2, 4};
    const auto readAll = [](long long) { return false; };
    const auto skipSome = [](long long i) { return i % 3 == 0; };  // the item names too
    const auto everyOther = [](long long i) { return i % 2 == 1; };
    for (const File& f : files) {
        const std::string path = dir.file("f.csv");
        Spit(path, f.bytes);
        // Mode 0 reads every line, mode 1 skips some, mode 2 reads every other line without
        // its fields.
        for (int mode = 0; mode < 3; ++mode) {
            const Result expected = mode == 1 ? Reference(path, 4, cols, 1 << 20, skipSome)
                                              : Reference(path, 4, cols, 1 << 20, readAll);
            for (const auto& o : Cuts(4, cols, 1 << 20)) {
                const Result got = mode == 0   ? Parallel(path, o, readAll, readAll)
                                   : mode == 1 ? Parallel(path, o, skipSome, readAll)
                                               : Parallel(path, o, readAll, everyOther);
                const std::string where = std::string(f.what) + ", slab " + std::to_string(o.slabBytes) + ", " +
                                          std::to_string(o.threads) + " threads, mode " + std::to_string(mode);
                ASSERT_EQ(got.rows.size(), expected.rows.size()) << where;
                for (std::size_t i = 0; i < expected.rows.size(); ++i) {
                    if (!got.rows[i].numbersOnly) {
                        ASSERT_EQ(got.rows[i].fields, expected.rows[i].fields) << where << ", line " << i;
                    }
                    // The same doubles, bit for bit.
                    ASSERT_EQ(got.rows[i].numbers.size(), expected.rows[i].numbers.size()) << where;
                    if (!expected.rows[i].numbers.empty()) {
                        ASSERT_EQ(std::memcmp(got.rows[i].numbers.data(), expected.rows[i].numbers.data(),
                                              8 * expected.rows[i].numbers.size()), 0)
                            << where << ", line " << i;
                    }
                }
                EXPECT_EQ(got.lines, expected.lines) << where;
                EXPECT_EQ(got.error, expected.error) << where;
            }
        }
    }
}

// A line longer than the limit ends the reading there with the line reader's message, which
// names that line; of two such lines the first in the file is the one reported, wherever the
// parts were cut. A non-ASCII line read before it hands over earlier, with the same outcome.
TEST(CsvRowReader, TooLongLineFailsAtItsLine) {
    ScratchDir dir;
    const std::size_t limit = 100;
    auto lines = [](int from, int to) {
        std::string s;
        for (int i = from; i < to; ++i) s += std::to_string(i) + "," + std::to_string(i * 0.25) + "\n";
        return s;
    };
    const std::string longLine = std::string(150, '7') + "\n";
    struct Case {
        const char* what;
        std::string bytes;
        long long goodLines;  // lines read before the failure
    } cases[] = {
        {"in the second half", lines(0, 1500) + longLine + lines(1500, 1600), 1500},
        {"two of them, the first counts", lines(0, 700) + longLine + lines(700, 1400) + longLine, 700},
        {"after a non-ASCII line", lines(0, 600) + ToCp932("値,2") + "\n" + lines(600, 900) + longLine, 901},
        {"the last line, without a line end", lines(0, 50) + std::string(101, '1'), 50},
    };
    const std::vector<int> cols = {1, 2};
    const auto readAll = [](long long) { return false; };
    for (const Case& c : cases) {
        const std::string path = dir.file("long.csv");
        Spit(path, c.bytes);
        const Result expected = Reference(path, 2, cols, limit, readAll);
        ASSERT_EQ(static_cast<long long>(expected.rows.size()), c.goodLines) << c.what;
        // The message is the one the line reader gives for that line.
        TextLineReader plain(limit);
        ASSERT_TRUE(plain.open(path));
        std::string line;
        while (plain.readLine(line)) {
        }
        ASSERT_NE(plain.error().find(" " + std::to_string(c.goodLines + 1) + " 行目"), std::string::npos) << plain.error();
        EXPECT_EQ(expected.error, plain.error()) << c.what;
        for (const auto& o : Cuts(2, cols, limit)) {
            const Result got = Parallel(path, o, readAll, readAll);
            const std::string where = std::string(c.what) + ", slab " + std::to_string(o.slabBytes) + ", " +
                                      std::to_string(o.threads) + " threads";
            EXPECT_EQ(got.rows, expected.rows) << where;
            EXPECT_EQ(got.error, expected.error) << where;
            // Read without the fields: the same numbers and the same failure.
            const Result numbers = Parallel(path, o, readAll, [](long long) { return true; });
            ASSERT_EQ(numbers.rows.size(), expected.rows.size()) << where;
            for (std::size_t i = 0; i < expected.rows.size(); ++i)
                EXPECT_EQ(numbers.rows[i].numbers, expected.rows[i].numbers) << where << ", line " << i;
            EXPECT_EQ(numbers.error, expected.error) << where;
        }
    }
}

TEST(CsvRowReader, MissingFileGivesTheLineReadersMessage) {
    ScratchDir dir;
    const std::string path = dir.file("missing.csv");
    TCsvLineSource src;
    std::string expected, got;
    EXPECT_FALSE(src.open(path, &expected));
    TCsvRowReader rd;
    EXPECT_FALSE(rd.open(path, {}, &got));
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(rd.error(), expected);
}

// A streamed run gives the same observations whether the file is parsed in parts on several
// threads or line by line, and the same as the whole file held in the table: transforms,
// weight, a condition on a text column, rows without numbers, a non-ASCII line late in the file.
TEST(CsvRowReader, StreamedExtractionSameWhicheverWayTheFileIsParsed) {
    ScratchDir dir;
    const std::string path = dir.file("big.csv");
    std::string s = "y,x,note\r\n";
    std::mt19937 rng(11);
    for (int i = 1; i < 2500; ++i) {
        const double x = static_cast<double>(rng() % 1000) / 100.0;
        const char* notes[] = {"ok", "\"ok\"", "bad", ""};
        std::string y = std::to_string(1 + 2 * x + static_cast<double>(rng() % 100) / 1000.0);
        if (i % 97 == 0) y = "NA";
        if (i % 211 == 0) y = "\"" + y + "\"";
        s += y + "," + std::to_string(x) + "," + notes[rng() % 4] + (i % 3 ? "\n" : "\r\n");
        if (i == 2000) s += ToCp932("値,1,ok") + "\n";
    }
    Spit(path, s);

    auto run = [&](bool fromFile, unsigned threads, std::size_t slab) {
        FormulaEngine engine;
        ScriptedPrompter prompts;
        prompts.defaultAnswer = fromFile;  // the 1000-line question: Yes reads from the file
        ScopedPrompter scope(prompts);
        TReadData rd(engine);
        EXPECT_TRUE(testutil::Open(rd, path));
        EXPECT_EQ(rd.isDataSource, fromFile ? dsFile : dsTable);
        rd.StreamOptions.threads = threads;
        rd.StreamOptions.slabBytes = slab;
        rd.StreamOptions.parallelMinBytes = threads > 1 ? 0 : std::size_t{1} << 40;
        rd.Settings.YFunc = "LN(Y)";
        rd.Settings.XFunc[1] = "X*2+1";
        rd.Settings.WtFunc = "1/Y";
        rd.Settings.ConditionOn = true;
        rd.Settings.Condition = "(A3=\"ok\") AND (A2<9)";
        EXPECT_EQ(rd.Confirm(), TConfirm::Confirmed) << rd.StatusText;
        return testutil::Extract(rd);
    };
    const auto table = run(false, 1, 1 << 20);
    ASSERT_GT(table.obs.size(), 400u);
    EXPECT_EQ(run(true, 1, 1 << 20).obs, table.obs);
    for (std::size_t slab : {64, 1000, 1 << 16})
        for (unsigned threads = 2; threads <= 8; ++threads)
            EXPECT_EQ(run(true, threads, slab).obs, table.obs) << slab << " " << threads;
}

}  // namespace
}  // namespace curvalon
