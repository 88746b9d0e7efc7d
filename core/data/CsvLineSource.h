#pragma once
// The lines of a comma-separated file, read forward once, fast.
//
// Gives exactly the lines TextLineReader gives (same line ends, same decoding, same failure on
// an over-long line). Lines of plain ASCII are taken straight from the read buffer; at the first
// line that is not (or a byte-order mark, or a line longer than the limit) the file is handed to
// a TextLineReader, positioned at that line, which decides the decoding as it always does.
// Lines that are only passed over are never decoded.
#include <cstdio>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "support/TextFile.h"

namespace curvalon {

class TCsvLineSource {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << 18;

    // maxLineBytes: the line limit of the reader it hands over to (a longer line is its failure).
    explicit TCsvLineSource(std::size_t maxLineBytes = TextLineReader::kDefaultMaxLineBytes) : maxLine_(maxLineBytes) {}
    TCsvLineSource(const TCsvLineSource&) = delete;
    TCsvLineSource& operator=(const TCsvLineSource&) = delete;

    bool open(const std::string& path, std::string* error);
    void close();
    // The next line without its line end; false at the end or on a failure.
    bool readLine(std::string& line);
    // Passes over the next line; false at the end or on a failure.
    bool skipLine();
    bool failed() const { return slow_ ? slow_->failed() : !error_.empty(); }
    const std::string& error() const { return slow_ ? slow_->error() : error_; }
    // Lines read or passed so far.
    long long lineCount() const { return lines_; }
    // Bytes of the file consumed so far (for progress).
    long long bytesRead() const { return consumed_; }

private:
    enum class Raw { Line, End, Slow };
    Raw nextRaw(std::string_view& raw, bool needAscii);
    bool refill();
    bool goSlow();

    std::size_t maxLine_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    std::unique_ptr<TextLineReader> slow_;
    std::string path_;
    std::string buf_;
    std::size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    bool started_ = false;
    long long lines_ = 0;
    long long consumed_ = 0;
    std::string error_;
};

// The number of lines TextLineReader would give for a file, counted without decoding (line ends
// are the same bytes in every encoding the reader accepts; a byte-order mark holds none).
// onBytes is told the bytes read so far after every chunk and stops the count by returning
// false. nullopt when the file cannot be read, a line is longer than the reader's limit, or
// the count was stopped.
std::optional<long long> CountTextLines(const std::string& path, const std::function<bool(long long)>& onBytes);

}  // namespace curvalon
