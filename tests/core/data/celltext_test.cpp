// Combined file names, file kinds, numbers in cells, one-pass field splitting, the table's
// labels and headers.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>

#include "data/CellText.h"
#include "support/CsvText.h"
#include "data/DataTable.h"
#include "data/ReadData.h"

namespace curvalon {
namespace {

// The part is what follows the tag. A name without a tag, or a tag with nothing after it, gives an
// empty part.
TEST(CombinedFileName, SplitsAtTheFirstTag) {
    struct Case {
        const char* combined;
        const char* file;
        const char* part;
    } cases[] = {
        {"C:\\d\\a.xlsx/Sheet:data", "C:\\d\\a.xlsx", "data"},
        {"b.sdf/Burst:2", "b.sdf", "2"},
        {"c.csv", "c.csv", ""},
        {"/home/u/x.tsd/Burst:", "/home/u/x.tsd", ""},
        // A sheet name may itself contain the other tag; "/Sheet:" is looked for first.
        {"a.xls/Sheet:p/Burst:1", "a.xls", "p/Burst:1"},
    };
    for (const auto& c : cases) {
        const TSplitName s = SplitCombinedFileName(c.combined);
        EXPECT_EQ(s.file, c.file) << c.combined;
        EXPECT_EQ(s.part, c.part) << c.combined;
    }
}

TEST(CombinedFileName, JoinTagFollowsTheExtension) {
    // The tag follows the extension whatever its case: sdf and tsd get "/Burst:", and xls and xlsx
    // get "/Sheet:". A csv with an empty part and a txt with a part both come back unchanged.
    EXPECT_EQ(JoinCombinedFileName("c.tsd", "0"), "c.tsd/Burst:0");
    EXPECT_EQ(JoinCombinedFileName("C:\\x\\B.SDF", "3"), "C:\\x\\B.SDF/Burst:3");
    EXPECT_EQ(JoinCombinedFileName("a.Xlsx", "Sheet1"), "a.Xlsx/Sheet:Sheet1");
    EXPECT_EQ(JoinCombinedFileName("a.xls", "s"), "a.xls/Sheet:s");
    EXPECT_EQ(JoinCombinedFileName("c.csv", ""), "c.csv");
    EXPECT_EQ(JoinCombinedFileName("c.txt", "ignored"), "c.txt");
    // Round trip.
    const std::string joined = JoinCombinedFileName("/d/a.xlsx", "データ");
    // A non-ASCII part comes back intact through the join and the split.
    EXPECT_EQ(SplitCombinedFileName(joined).part, "データ");
}

TEST(FileKind, FromTheExtensionInAnyCase) {
    EXPECT_EQ(FileKindOf("x.csv"), fkCSV);
    EXPECT_EQ(FileKindOf("X.CSV"), fkCSV);
    EXPECT_EQ(FileKindOf("x.Sdf"), fkSDF);
    EXPECT_EQ(FileKindOf("x.tsd"), fkTSD);
    EXPECT_EQ(FileKindOf("x.xls"), fkXLS);
    EXPECT_EQ(FileKindOf("x.XLSX"), fkXLS);
    EXPECT_EQ(FileKindOf("x.txt"), std::nullopt);
    // Only the extension of the last path component counts, and "x" has none.
    EXPECT_EQ(FileKindOf("dir.csv/x"), std::nullopt);
    EXPECT_EQ(WithCsvExtension("/d/out.xlsx"), "/d/out.csv");
    // The dot in "/d.x" belongs to a directory, so the extension is appended rather than replacing
    // anything.
    EXPECT_EQ(WithCsvExtension("/d.x/out"), "/d.x/out.csv");
}

// Sign, surrounding spaces, a point at either end and an exponent are accepted. Values beyond
// double range are refused, while underflow becomes zero. Words, commas, hex, infinity, nan,
// doubled signs, inner spaces and full-width digits are refused.
TEST(CellNumber, WhatCountsAsANumber) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1", 1.0},        {"-2.5", -2.5},     {"+3", 3.0},        {" 4 ", 4.0},
        {"1e3", 1000.0},   {"1E-3", 0.001},    {".5", 0.5},        {"5.", 5.0},
        {"1e400", std::nullopt}, {"-1e999", std::nullopt}, {"-1e309", std::nullopt},
        {"-2e308", std::nullopt}, {"1.8e308", std::nullopt}, {"-1.7976931348623157e308", -1.7976931348623157e308},
        {"1e-400", 0.0},   {"-1e-400", -0.0},  {"", std::nullopt},
        {"NA", std::nullopt}, {"=", std::nullopt}, {"abc", std::nullopt}, {"1,5", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt}, {"--1", std::nullopt},
        {"1 2", std::nullopt}, {"１", std::nullopt},
    };
    // Optional equality compares with ==, so -0.0 matches 0.0 here. The bit-exact test below is
    // what checks the sign of zero.
    for (const auto& c : cases) EXPECT_EQ(ParseCellNumber(c.text), c.value) << '"' << c.text << '"';
    // A negative number of 400 digits overflows like its positive twin.
    const std::string digits(400, '9');
    EXPECT_EQ(ParseCellNumber(digits), std::nullopt);
    EXPECT_EQ(ParseCellNumber("-" + digits), std::nullopt);
}

// Plain decimals take a short cut past from_chars; the value must be the same to the bit,
// for every length of digits and of fraction around the limits of the short cut.
TEST(ParseCellNumber, PlainDecimalsAreWhatFromCharsGives) {
    // The fixed seed makes the 200000 random texts the same on every run, so a mismatch can be
    // reproduced.
    std::mt19937_64 rng(11);
    std::vector<std::string> texts = {"0", "0.", ".0", "-0", "00.5", "9007199254740992", "9007199254740993",
                                      "0.1", "0.3", "123456789012345678", "1234567890123456789",
                                      "0.0000000000000000000001", "0.00000000000000000000001",
                                      "4.35", "17.000000000000001", "1.7976931348623157"};
    for (int i = 0; i < 200000; ++i) {
        const int intDigits = static_cast<int>(rng() % 12), fracDigits = static_cast<int>(rng() % 25);
        std::string t;
        if (rng() % 4 == 0) t += '-';
        for (int d = 0; d < intDigits; ++d) t += static_cast<char>('0' + rng() % 10);
        // A point is added when there is a fraction or no integer digits. A text can therefore be
        // a lone "." or "-.", which from_chars rejects.
        if (fracDigits > 0 || intDigits == 0) t += '.';
        for (int d = 0; d < fracDigits; ++d) t += static_cast<char>('0' + rng() % 10);
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        std::string_view body = t;
        // The expected value is parsed without its sign and negated afterwards. For "-0" this
        // gives negative zero, which the parser must match bit for bit.
        const bool neg = !body.empty() && body.front() == '-';
        if (neg) body.remove_prefix(1);
        double want = 0;
        const auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), want);
        const auto got = ParseCellNumber(t);
        // If from_chars fails, is out of range or stops before the end, ParseCellNumber must
        // refuse the text as well.
        if (ec != std::errc() || p != body.data() + body.size()) {
            EXPECT_FALSE(got.has_value()) << t;
            continue;
        }
        if (neg) want = -want;
        ASSERT_TRUE(got.has_value()) << t;
        // The bits are compared rather than the values, so negative zero and differences in the
        // last bit both fail.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(want)) << t;
    }
}

// The one-pass splitter used for loading and streaming must agree with GetCSVStr field by
// field, on awkward lines and on random ones.
TEST(SplitFields, AgreesWithGetCSVStr) {
    // The hand-picked lines cover empty fields at either end, quoted commas, doubled quotes,
    // spaces around fields and multibyte text.
    std::vector<std::string> lines = {"", ",", ",,", "a", "a,", ",a", "a,\"b,c\",d", "\"\"\"x\"", "1,2,3", "1,,3",
                                      " a , b ", "y = C0+C1*X1,３次式,1"};
    std::mt19937 rng(7);
    // The small alphabet is weighted toward separators and quotes, so random lines often hit
    // unbalanced quoting.
    const char alphabet[] = {'a', '1', ',', '"', ' ', '.'};
    for (int i = 0; i < 2000; ++i) {
        std::string s;
        const int len = static_cast<int>(rng() % 12);
        for (int j = 0; j < len; ++j) s += alphabet[rng() % sizeof alphabet];
        lines.push_back(s);
    }
    std::vector<std::string> fields;
    for (const auto& line : lines) {
        const std::size_t maxField = 8;
        // Each field is set to "stale" before the call, so any field the splitter leaves unwritten
        // shows up in the comparison.
        for (auto& f : fields) f = "stale";
        const std::size_t n = SplitFieldsInto(line, ',', maxField, fields);
        // The return value is the line's full field count, even when that exceeds maxField.
        EXPECT_EQ(n, CountFields(line, ','));
        // Ids past the line's own count are compared too, so the splitter must fill them the way
        // GetCSVStr reports a missing field.
        for (std::size_t id = 1; id <= maxField; ++id)
            ASSERT_EQ(fields[id], GetCSVStr(line, static_cast<int>(id))) << "line '" << line << "' field " << id;
    }
}

TEST(DataTableGrid, ResetGivesHeadersAndLabels) {
    TDataTable t;
    t.SetRowCount(5);
    t.SetColCount(4);
    t.SetCell(2, 3, "x");
    // Cell takes the column first. Row 0 gets "A" plus the column number, and column 0 gets
    // "Item", "Unit", then row numbers from 1. Old cells are cleared.
    t.ResetForSource(3, true);
    EXPECT_EQ(t.Cell(0, 0), "A0");
    EXPECT_EQ(t.Cell(3, 0), "A3");
    EXPECT_EQ(t.Cell(0, 1), "Item");
    EXPECT_EQ(t.Cell(0, 2), "Unit");
    EXPECT_EQ(t.Cell(0, 3), "1");
    EXPECT_EQ(t.Cell(0, 4), "2");
    EXPECT_EQ(t.Cell(2, 3), "");
    // Outside the table: empty, and writes are ignored.
    EXPECT_EQ(t.Cell(9, 9), "");
    t.SetCell(9, 9, "no");
    EXPECT_EQ(t.RowCount(), 5);
    // Widening adds headers; narrowing drops cells.
    t.SetCell(3, 4, "keep?");
    // The new column 5 gets its header. Cutting to three columns and widening again leaves column
    // 3 empty but rewrites its header.
    t.SetColCount(6);
    EXPECT_EQ(t.Cell(5, 0), "A5");
    t.SetColCount(3);
    t.SetColCount(4);
    EXPECT_EQ(t.Cell(3, 4), "");
    EXPECT_EQ(t.Cell(3, 0), "A3");
}

TEST(DataTableGrid, LabelNumberIsThePartBeforeTheHash) {
    // Only the digits before '#' count. A label starting with '#', or with no digits, gives
    // nullopt.
    EXPECT_EQ(TDataTable::LabelNumber("12"), 12);
    EXPECT_EQ(TDataTable::LabelNumber("12#note"), 12);
    EXPECT_EQ(TDataTable::LabelNumber("7#"), 7);
    EXPECT_EQ(TDataTable::LabelNumber("#3"), std::nullopt);
    EXPECT_EQ(TDataTable::LabelNumber("x"), std::nullopt);
}

TEST(IndexFormat, ZeroesPerDecimal) {
    // Zero decimals give "0". n decimals give a point followed by n zeros.
    EXPECT_EQ(TReadData::IndexFormat(0), "0");
    EXPECT_EQ(TReadData::IndexFormat(3), "0.000");
    EXPECT_EQ(TReadData::IndexFormat(10), "0.0000000000");
}

}  // namespace
}  // namespace curvalon
