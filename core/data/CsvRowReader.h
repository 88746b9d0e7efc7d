#pragma once
// The rows of a comma-separated file for a streamed run: each line's fields (the rules of
// GetCSVStr) and the numbers of chosen columns, read forward once.
//
// The file is read in slabs of whole lines. A large slab is cut at line ends into parts that
// are split and parsed at the same time on several threads; the parts are then handed out in
// the order of the file, so the rows are exactly those TCsvLineSource gives, one after the
// other. Only plain ASCII lines are parsed this way. A line that needs more (a byte-order mark
// at the start of the file, a line that is read and holds a byte beyond ASCII, a line longer
// than the read limit) is where the reader hands over to TCsvLineSource, positioned at that
// line: it decides the decoding and reports a failure (with its line number) as it always does.
// Memory stays at a few slabs, whatever the length of the file.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/CsvLineSource.h"

namespace curvalon {

// The value extraction takes for a cell that holds no number.
inline constexpr double kNotANumberCell = 1.1e38;

class TCsvRowReader {
public:
    struct Options {
        std::size_t maxField = 0;       // fields 1 .. maxField are given
        std::vector<int> numberCols;    // columns (1 .. maxField) also given as numbers
        unsigned threads = 0;           // 0: as many as the machine has, at most 4
        std::size_t slabBytes = std::size_t{1} << 20;
        std::size_t parallelMinBytes = std::size_t{256} << 10;  // smaller slabs: one thread
        std::size_t maxLineBytes = TextLineReader::kDefaultMaxLineBytes;  // longer: a failure
    };

    TCsvRowReader();
    ~TCsvRowReader();
    TCsvRowReader(const TCsvRowReader&) = delete;
    TCsvRowReader& operator=(const TCsvRowReader&) = delete;

    bool open(const std::string& path, Options options, std::string* error);
    void close();
    // Passes over the next line; false at the end or on a failure.
    bool skip();
    // The next line: fields[1 .. maxField] its fields (fields[0] left alone, the vector grown
    // when shorter), numbers[j] the number in column numberCols[j] (ParseCellNumber, or
    // kNotANumberCell). False at the end or on a failure.
    bool read(std::vector<std::string>& fields, double* numbers);
    // The same without the fields: only the numbers of the next line.
    bool readNumbers(double* numbers);
    // The numbers of up to max lines from the next one on, as far as the lines parsed so far
    // go without one that readNumbers must deal with: numberCols.size() numbers per line
    // (kNotANumberCell where a line has no such field), valid until the next call. Those
    // lines count as read; 0 when the next line needs readNumbers (or skip).
    std::size_t readNumberRows(std::size_t max, const double*& numbers);
    bool failed() const { return serial_ ? serial_->failed() : !error_.empty(); }
    const std::string& error() const { return serial_ ? serial_->error() : error_; }
    // Lines read or passed so far.
    long long lineCount() const { return lines_; }
    // Whether the reader has handed over to the line-by-line reader (for tests).
    bool handedOver() const { return serial_ != nullptr; }

    struct Part;

private:
    enum class Next { Line, End, Serial };
    Next advance();
    bool loadSlab();
    bool handOver();
    bool readLine(std::vector<std::string>* fields, double* numbers);

    Options opt_;
    std::string path_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    std::unique_ptr<TCsvLineSource> serial_;
    std::string buf_;
    std::size_t end_ = 0;    // bytes of buf_ in use
    std::size_t cut_ = 0;    // buf_[0, cut_) holds the parsed lines, the rest waits for more
    bool eof_ = false;
    bool atStart_ = true;
    std::vector<Part> parts_;
    std::size_t part_ = 0, row_ = 0;  // the current line: row row_ of parts_[part_]
    long long lines_ = 0;
    std::string error_;
    std::string line_;
    std::vector<std::string> lineFields_;  // a handed-over line's fields when the caller wants none
};

}  // namespace curvalon
