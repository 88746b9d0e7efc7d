// Comma-separated files: loading into the table (with the question for long files), the read
// settings, and extraction block-wise against row by row on the same settings.
#include <cstring>

#include "FuzzSupport.h"
#include "data/CsvFile.h"
#include "data/ReadData.h"
#include "formula/FormulaEngine.h"

using namespace curvalon;
using namespace curvalon::fuzz;

namespace {

// One observation as get hands it out: the text of the first string column, y, the weight, the m x
// values without the unused x[0], and indx.
struct Obs {
    std::string row;
    double y, w;
    std::vector<double> x;
    std::string indx;
};

// Compares bit patterns rather than values, so two NaNs count as equal and 0.0 differs from -0.0;
// the two extraction paths must agree exactly.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the run driver does: every candidate in order.
std::vector<Obs> Extract(TReadData& rd, bool& stopped) {
    std::vector<Obs> out;
    stopped = false;
    // ReadyReadData before and EndReadData after bracket every pass over the candidates, so one
    // reader can be extracted several times in a row.
    rd.ReadyReadData();
    // Sized m+1 because get fills x from index 1; index 0 is not copied into the observation.
    std::vector<double> x(static_cast<std::size_t>(rd.m()) + 1);
    std::vector<std::string> Str(static_cast<std::size_t>(rd.Table.ColCount()));
    std::string indx;
    for (long long k = 1; k <= rd.nofdata; ++k) {
        double y = 0, w = 0;
        bool isErr = false;
        try {
            // get returning false without isErr drops the row (the row is not an observation);
            // false with isErr, or a FormulaError, ends the whole pass.
            if (rd.get(k, y, w, x, Str, indx, isErr)) {
                out.push_back({Str.empty() ? std::string() : Str[0], y, w,
                               std::vector<double>(x.begin() + 1, x.begin() + 1 + rd.m()), indx});
            } else if (isErr) {
                stopped = true;
                break;
            }
        } catch (const FormulaError&) {
            stopped = true;
            break;
        }
    }
    rd.EndReadData();
    return out;
}

const char* const kFormulas[] = {"x", "Y", "LN(X)", "1/X", "X^2", "SQRT(Y)", "X1+X2", "V1", "EXP(X)", "\"a\""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in{data, size};
    // Four control bytes lead the input; a short input reads them as zero and leaves the file
    // empty.
    const std::uint8_t answers = in.byte();
    const std::uint8_t cols = in.byte();
    const std::uint8_t rows = in.byte();
    const std::uint8_t forms = in.byte();
    std::string_view rest = in.rest();
    // A condition line ahead of the file when asked for.
    std::string condition;
    // With the top bit of forms set, the first line is taken off as a row condition and the rest
    // becomes the file.
    if (forms & 0x80) {
        const std::size_t nl = rest.find('\n');
        condition = std::string(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    const std::string path = WriteScratch("in.csv", rest);

    // Repeating the byte in all four bytes makes the answer pattern repeat every 8 questions:
    // answers 0x05 says yes to questions 8k and 8k+2.
    FuzzPrompter p(answers * 0x01010101u);
    ScopedPrompter scope(p);
    FormulaEngine engine;
    TReadData rd(engine);
    std::vector<long long> masked;
    if (!rd.OpenSource(path, masked)) {
        // A refused file says why.
        FUZZ_CHECK(p.messages > 0);
        return 0;
    }
    FUZZ_CHECK(rd.Table.RowCount() >= 1);
    FUZZ_CHECK(rd.Table.ColCount() >= 1);
    // More rows than kTableLineLimit + 1 are allowed only when the source is dsTable.
    FUZZ_CHECK(rd.Table.RowCount() <= kTableLineLimit + 1 || rd.isDataSource == dsTable);

    // m is 1 to 3 from the top two bits of cols: cols 0xC0 gives 3 % 3 = 0, so m = 1. Ycol takes
    // the low two bits (1 to 4), each Xcol 1 to 5.
    const int m = 1 + (cols >> 6) % 3;
    rd.InitializeSettings(m);
    rd.Settings.Ycol = 1 + (cols & 3);
    for (int i = 1; i <= m; ++i) {
        rd.Settings.Xcol[static_cast<std::size_t>(i)] = 1 + ((cols >> 2) + i) % 5;
        // forms 0x02 with i = 1 picks index 3, "1/X".
        rd.Settings.XFunc[static_cast<std::size_t>(i)] = kFormulas[(forms + i) % 10];
    }
    rd.Settings.YFunc = kFormulas[(forms >> 3) % 10];
    rd.Settings.WtFunc = (forms & 0x40) ? "1/Y" : "1";
    rd.Settings.SkipRow = 1 + (rows & 3);
    rd.Settings.StepRow = 1 + ((rows >> 2) & 3);
    // Without bit 4, rows >> 5 also takes bit 7: rows 0x40 gives 2 * 3 = 6, rows 0xC0 gives 18.
    rd.Settings.LastRow = (rows & 0x10) ? -1 : (rows >> 5) * 3;
    rd.Settings.ItemExist = !(rows & 0x80);
    if (!condition.empty()) {
        rd.Settings.ConditionOn = true;
        rd.Settings.Condition = condition;
    }
    // A refusal must have been shown through the prompter or left in StatusText.
    if (rd.Confirm() != TConfirm::Confirmed) {
        FUZZ_CHECK(p.messages > 0 || !rd.StatusText.empty());
        return 0;
    }
    bool stopBlock = false, stopRow = false;
    rd.forceRowByRow = false;
    // The block-wise and the row-by-row pass run on the same confirmed settings and must stop
    // alike and give identical observations.
    const std::vector<Obs> block = Extract(rd, stopBlock);
    rd.forceRowByRow = true;
    const std::vector<Obs> byRow = Extract(rd, stopRow);
    FUZZ_CHECK(stopBlock == stopRow);
    FUZZ_CHECK(block.size() == byRow.size());
    for (std::size_t i = 0; i < block.size(); ++i) {
        FUZZ_CHECK(block[i].row == byRow[i].row);
        FUZZ_CHECK(SameBits(block[i].y, byRow[i].y));
        FUZZ_CHECK(SameBits(block[i].w, byRow[i].w));
        FUZZ_CHECK(block[i].indx == byRow[i].indx);
        for (std::size_t k = 0; k < block[i].x.size(); ++k) FUZZ_CHECK(SameBits(block[i].x[k], byRow[i].x[k]));
    }
    // The run's extraction straight into the arrays (copies where formulas are columns, numbers
    // taken from the reader) gives the same observations as get.
    rd.forceRowByRow = false;
    TObservationArrays arrays;
    bool stopDirect = false;
    try {
        rd.ReadyReadData();
        // ExtractObservations returning false counts as a stop, just as isErr or a FormulaError
        // does in Extract.
        stopDirect = !rd.ExtractObservations(arrays, false);
    } catch (const FormulaError&) {
        stopDirect = true;
    }
    rd.EndReadData();
    FUZZ_CHECK(stopDirect == stopBlock);
    if (!stopDirect) {
        // arrays.x holds the observations one after another, m values each, so value k of
        // observation i is at i * m + k.
        const std::size_t m = static_cast<std::size_t>(rd.m());
        FUZZ_CHECK(arrays.y.size() == block.size() && arrays.w.size() == block.size() &&
                   arrays.x.size() == block.size() * m);
        for (std::size_t i = 0; i < block.size() && i < arrays.y.size(); ++i) {
            FUZZ_CHECK(SameBits(arrays.y[i], block[i].y));
            FUZZ_CHECK(SameBits(arrays.w[i], block[i].w));
            for (std::size_t k = 0; k < m && i * m + k < arrays.x.size(); ++k)
                FUZZ_CHECK(SameBits(arrays.x[i * m + k], block[i].x[k]));
        }
    }
    return 0;
}
