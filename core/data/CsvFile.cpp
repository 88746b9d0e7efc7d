/*
 * Loads a comma-separated file into rd.Table line by line and saves the table back as
 * comma-separated text. LoadCsvTable reads through TextLineReader and adds one rpUnset mask entry
 * per line. putLine grows the grid, writes the line number into column 0 and the fields into
 * columns 1 and up. At the line limit the user may keep the rest on disk, and the remaining lines
 * are then only counted with CountTextLines. SaveTableCsv writes TableAsCsv's text and only then
 * points rd at the new file.
 */
#include "data/CsvFile.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "data/CsvLineSource.h"
#include "data/DataTexts.h"
#include "data/ReadData.h"
#include "support/Progress.h"
#include "support/Prompter.h"
#include "support/TextFile.h"

namespace curvalon {

namespace {

// Puts line n into the table; false (with the message shown) when the table would get too
// large.
bool putLine(TReadData& rd, long long n, const std::string& line, std::vector<std::string>& fields) {
    TDataTable& t = rd.Table;
    const std::size_t f = CountFields(line, ',');
    // A line with f fields needs f + 1 columns, the extra one being column 0 for the line number.
    if (f + 1 > static_cast<std::size_t>(kMaxTableColumns)) {
        prompter().message(MsgKind::Error, data_text::kTooManyColumns);
        return false;
    }
    // Both limits are checked before the grid grows, so a refused line leaves the table as it was.
    if (t.StoredCells() + f + 1 > kMaxTableCells || n + 1 + rd.Ninit > (1LL << 30)) {
        prompter().message(MsgKind::Error, data_text::kTableTooLarge);
        return false;
    }
    if (t.ColCount() < static_cast<int>(f) + 1) t.SetColCount(static_cast<int>(f) + 1);
    const int row = static_cast<int>(n) + rd.Ninit;
    if (t.RowCount() < row + 1) {
        t.SetRowCount(row + 1);
        t.SetCell(0, row, std::to_string(n + 1));
    }
    SplitFieldsInto(line, ',', f, fields);
    // Cells beyond this line's fields are emptied, so a shorter line over an existing row leaves
    // no stale cells.
    t.ClearRowFrom(row, static_cast<int>(f) + 1);
    for (std::size_t c = 1; c <= f; ++c) t.SetCell(static_cast<int>(c), row, std::move(fields[c]));
    return true;
}

}  // namespace

std::size_t TextChunkFor(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(path, ec);
    if (ec) return TextLineReader::kDefaultChunkBytes;
    // A 300-byte file is read in one 4096-byte chunk; a file whose size cannot be read falls back
    // to the default chunk.
    return static_cast<std::size_t>(
        std::clamp<std::uintmax_t>(n + 1, 4096, TextLineReader::kDefaultChunkBytes));
}

bool LoadCsvTable(TReadData& rd, Progress* progress) {
    rd.Table.SetColCount(3);
    rd.isDataSource = dsTable;
    TextLineReader reader(TextLineReader::kDefaultMaxLineBytes, TextChunkFor(rd.InputFile));
    std::string err;
    if (!reader.open(rd.InputFile, &err)) {
        prompter().message(MsgKind::Error, err);
        return false;
    }
    std::error_code ec;
    const auto size = static_cast<long long>(std::filesystem::file_size(rd.InputFile, ec));
    // The dialog appears only for a measurable file of at least kProgressMinBytes, which also
    // keeps the later divisions by size away from zero.
    const bool showProgress = progress && !ec && size >= kProgressMinBytes;
    if (showProgress) progress->Reset(data_text::kLoadingCsv);
    auto finish = [&](bool ok) {
        if (showProgress) progress->Finish();
        return ok;
    };

    std::string line;
    std::vector<std::string> fields;
    long long n = 0;
    long long bytes = 0;
    int shown = 0;
    while (reader.readLine(line)) {
        // Checked as zero-based line kTableLineLimit is about to be stored, and only while loading
        // into the table, so the question comes at most once.
        if (n == kTableLineLimit && rd.isDataSource == dsTable) {
            rd.isDataSource = dsFile;
            if (!prompter().question(data_text::kLargeFile)) rd.isDataSource = dsTable;
            if (rd.isDataSource == dsFile) {
                // The rest of the file is only counted: without decoding, which is much faster.
                bool cancelled = false;
                auto total = CountTextLines(rd.InputFile, [&](long long b) {
                    if (!showProgress) return true;
                    const int pct = static_cast<int>(std::min<long long>(100, b * 100 / std::max(size, 1LL)));
                    if (pct != shown) progress->BarPosition(shown = pct);
                    cancelled = progress->isCancel();
                    return !cancelled;
                });
                if (cancelled) {
                    rd.NumberOfRow = n;
                    return finish(false);
                }
                // A count no larger than the lines already read means the file changed or a line
                // is too long. The loop then goes on with dsFile, so later lines only add mask
                // entries.
                if (total && *total > n) {
                    rd.Mask.resize(static_cast<std::size_t>(*total), rpUnset);
                    rd.NumberOfRow = *total;
                    if (showProgress) progress->BarPosition(100);
                    return finish(true);
                }
                // A line the reader will refuse, or a file that changed: go on line by line and
                // let the reader say what is wrong.
            }
        }
        rd.Mask.push_back(rpUnset);
        if (rd.isDataSource == dsTable && !putLine(rd, n, line, fields)) {
            rd.NumberOfRow = n;
            return finish(false);
        }
        ++n;
        // Counting one byte per line end is only an estimate: CR LF endings and decoding make it
        // differ from the file size, hence the cap at 100.
        bytes += static_cast<long long>(line.size()) + 1;
        if (showProgress && (n & 0xFFF) == 0) {
            const int pct = static_cast<int>(std::min<long long>(100, bytes * 100 / size));
            if (pct != shown) {
                shown = pct;
                progress->BarPosition(pct);
            }
            if (progress->isCancel()) {
                rd.NumberOfRow = n;
                return finish(false);
            }
        }
    }
    // Every exit sets NumberOfRow, so the caller sees how many lines were taken even on failure.
    rd.NumberOfRow = n;
    if (reader.failed()) {
        prompter().message(MsgKind::Error, reader.error());
        return finish(false);
    }
    if (showProgress) progress->BarPosition(100);
    return finish(true);
}

std::string TableAsCsv(const TReadData& rd) {
    const TDataTable& t = rd.Table;
    std::string out;
    // Row 0 and column 0, which holds the line numbers, are left out.
    for (int r = 1; r < t.RowCount(); ++r) {
        for (int c = 1; c < t.ColCount(); ++c) {
            if (c > 1) out += ',';
            out += t.Cell(c, r);
        }
        out += '\n';
    }
    return out;
}

bool SaveTableCsv(TReadData& rd, const std::string& chosenPath, std::string* savedPath) {
    const std::string path = WithCsvExtension(chosenPath);
    std::string err;
    if (!WriteTextFileAtomic(path, TableAsCsv(rd), &err)) {
        prompter().message(MsgKind::Error, err);
        return false;
    }
    // rd changes only after the write succeeded, so a failed save keeps the old source.
    rd.InputFile = path;
    rd.isDataModified = false;
    rd.isDataSource = dsTable;
    if (savedPath) *savedPath = path;
    return true;
}

}  // namespace curvalon
