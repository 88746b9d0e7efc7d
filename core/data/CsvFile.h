#pragma once
// Comma-separated files as a data source: loading into the data table (with the question for
// files of more than 1000 lines, which can stay on disk and be read during a run) and saving
// the table.
#include <cstddef>
#include <string>

namespace curvalon {

class TReadData;
class Progress;

// Lines beyond this many are left in the file when the user agrees.
inline constexpr long long kTableLineLimit = 1000;
// Guards against tables that would not fit in memory.
inline constexpr int kMaxTableColumns = 10001;                  // label column + 10000 data columns
inline constexpr std::size_t kMaxTableCells = 10'000'000;
// Files smaller than this load without the progress dialog.
inline constexpr long long kProgressMinBytes = 1 << 20;

// The chunk size for reading a text file line by line: a small file in one chunk just larger
// than itself, a large one in the reader's default chunks. The reader zero-fills each chunk it
// reads into, and a whole default chunk for a file of a few hundred bytes, read again for
// every burst, cost more than the reading. Either way the encoding is judged on the same bytes.
std::size_t TextChunkFor(const std::string& path);

// Loads rd.InputFile into the table (three columns at first, widened by longer lines) and
// appends one rpUnset mask entry per line; NumberOfRow = the number of lines. The 1001st line
// asks whether the table may keep only the first 1000 lines (the rest stays in the file,
// isDataSource = dsFile). Shows the reason and returns false when the file cannot be read, is
// too large for a table, or the user cancels in the progress dialog; the table keeps what was
// put into it.
bool LoadCsvTable(TReadData& rd, Progress* progress);

// The table as comma-separated text: grid rows 1 .. end, columns 1 .. end, joined by "," and
// each ended by a line feed, cells as they are.
std::string TableAsCsv(const TReadData& rd);

// "データの保存" for a comma-separated source or a new table: the chosen name gets the
// extension ".csv"; the file is written to a temporary file and renamed over the target. On
// success the table's source becomes that file (rd.InputFile), isDataModified is cleared and
// isDataSource becomes dsTable; *savedPath receives the name. On failure the reason is shown
// and an existing file is left as it was.
bool SaveTableCsv(TReadData& rd, const std::string& chosenPath, std::string* savedPath = nullptr);

}  // namespace curvalon
