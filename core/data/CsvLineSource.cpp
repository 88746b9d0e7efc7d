#include "data/CsvLineSource.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "support/Wide.h"

namespace curvalon {

bool TCsvLineSource::open(const std::string& path, std::string* error) {
    close();
    path_ = path;
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) {
        // The reader's own message for a file that cannot be opened.
        TextLineReader probe;
        probe.open(path, error);
        error_ = probe.error();
        return false;
    }
    buf_.resize(kChunk);
    return true;
}

void TCsvLineSource::close() {
    file_.reset();
    slow_.reset();
    buf_.clear();
    buf_.shrink_to_fit();
    pos_ = end_ = 0;
    eof_ = started_ = false;
    lines_ = consumed_ = 0;
    error_.clear();
}

bool TCsvLineSource::refill() {
    if (eof_ || !file_) return false;
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (buf_.size() - end_ < kChunk) buf_.resize(end_ + kChunk);
    const std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_.get());
    if (got == 0) eof_ = true;
    end_ += got;
    return got > 0;
}

bool TCsvLineSource::goSlow() {
    // Hand over to the general reader at the current line: it reads the file from its start
    // and passes the lines already given.
    file_.reset();
    buf_.clear();
    buf_.shrink_to_fit();
    pos_ = end_ = 0;
    slow_ = std::make_unique<TextLineReader>(maxLine_);
    if (!slow_->open(path_)) return false;
    std::string skip;
    for (long long i = 0; i < lines_; ++i)
        if (!slow_->readLine(skip)) return false;
    return true;
}

TCsvLineSource::Raw TCsvLineSource::nextRaw(std::string_view& raw, bool needAscii) {
    if (!started_) {
        while (end_ - pos_ < 3 && refill()) {
        }
        started_ = true;
        if (std::string_view(buf_.data() + pos_, end_ - pos_).starts_with(kUtf8Bom)) return Raw::Slow;
    }
    std::size_t scanFrom = pos_;
    bool ascii = true;
    for (;;) {
        const char* b = buf_.data();
        std::size_t i = scanFrom;
        // Line ends are CR and LF; CP932 trail bytes are never either, so this is safe in any
        // encoding.
        while (i < end_) {
            const auto c = static_cast<unsigned char>(b[i]);
            if (c > '\r' && c < 0x80) {
                ++i;
                continue;
            }
            if (c == '\r' || c == '\n') break;
            if (c >= 0x80) ascii = false;
            ++i;
        }
        if (!ascii && needAscii) return Raw::Slow;
        if (i - pos_ > maxLine_) return Raw::Slow;
        if (i < end_ && !(b[i] == '\r' && i + 1 == end_ && !eof_)) {
            raw = std::string_view(b + pos_, i - pos_);
            std::size_t next = i + 1;
            if (b[i] == '\r' && next < end_ && b[next] == '\n') ++next;
            consumed_ += static_cast<long long>(next - pos_);
            pos_ = next;
            ++lines_;
            return Raw::Line;
        }
        if (i >= end_ && eof_) {
            if (pos_ >= end_) return Raw::End;
            raw = std::string_view(b + pos_, end_ - pos_);
            consumed_ += static_cast<long long>(end_ - pos_);
            pos_ = end_;
            ++lines_;
            return Raw::Line;
        }
        // More bytes are needed: the line goes on, or a CR ends the buffer and an LF may follow.
        const std::size_t off = i - pos_;
        refill();
        scanFrom = pos_ + off;
    }
}

bool TCsvLineSource::readLine(std::string& line) {
    if (!slow_) {
        if (!file_) return false;
        std::string_view raw;
        switch (nextRaw(raw, true)) {
        case Raw::Line:
            line.assign(raw);
            return true;
        case Raw::End:
            line.clear();
            return false;
        case Raw::Slow:
            if (!goSlow()) return false;
            break;
        }
    }
    if (!slow_->readLine(line)) return false;
    ++lines_;
    return true;
}

bool TCsvLineSource::skipLine() {
    if (!slow_) {
        if (!file_) return false;
        std::string_view raw;
        switch (nextRaw(raw, false)) {
        case Raw::Line: return true;
        case Raw::End: return false;
        case Raw::Slow:
            if (!goSlow()) return false;
            break;
        }
    }
    std::string dummy;
    if (!slow_->readLine(dummy)) return false;
    ++lines_;
    return true;
}

}  // namespace curvalon

namespace curvalon {

namespace {

// The line feeds in [b, e), taken 16 or 32 bytes at a time.
CURVALON_INLINE long long countLineFeedsIn(const char* b, const char* e) {
    long long n = 0;
    while (b < e) {
        // Blocks short enough for the byte counters the compiler keeps in vector registers.
        const char* stop = e - b > 4096 ? b + 4096 : e;
        unsigned block = 0;
        for (; b < stop; ++b) block += *b == '\n';
        n += block;
    }
    return n;
}
CURVALON_AVX2 long long countLineFeedsAvx2(const char* b, const char* e) {
    return countLineFeedsIn(b, e);
}
long long countLineFeedsBase(const char* b, const char* e) { return countLineFeedsIn(b, e); }
long long countLineFeeds(const char* b, const char* e) {
    return UseWidePasses() ? countLineFeedsAvx2(b, e) : countLineFeedsBase(b, e);
}

}  // namespace

std::optional<long long> CountTextLines(const std::string& path, const std::function<bool(long long)>& onBytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return std::nullopt;
    std::vector<char> buf(TCsvLineSource::kChunk);
    long long lines = 0, bytes = 0;
    std::size_t lineLen = 0;   // bytes of the current line so far
    bool inLine = false;       // some byte of a line not yet ended
    bool afterCr = false;      // the previous byte was a CR (an LF right after it is part of it)
    std::size_t got;
    bool first = true;
    while ((got = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) {
        std::size_t from = 0;
        if (first && got >= kUtf8Bom.size() && std::string_view(buf.data(), kUtf8Bom.size()) == kUtf8Bom)
            from = kUtf8Bom.size();
        first = false;
        if (afterCr && from < got && buf[from] == '\n') ++from;  // the LF of a CR LF split by the chunk
        afterCr = false;
        const char* b = buf.data();
        if (from < got && !std::memchr(b + from, '\r', got - from)) {
            // LF only (the usual case): count the line ends in one pass and measure the line
            // that crosses into this chunk and the one left open at its end.
            const char* lf = static_cast<const char*>(std::memchr(b + from, '\n', got - from));
            if (!lf) {
                lineLen += got - from;
                if (lineLen > TextLineReader::kDefaultMaxLineBytes) return std::nullopt;
            } else {
                if (lineLen + static_cast<std::size_t>(lf - (b + from)) > TextLineReader::kDefaultMaxLineBytes)
                    return std::nullopt;
                lines += countLineFeeds(lf, b + got);
                const char* last = static_cast<const char*>(memrchr(b + from, '\n', got - from));
                lineLen = static_cast<std::size_t>(b + got - (last + 1));
            }
            inLine = lineLen > 0;
            bytes += static_cast<long long>(got);
            if (onBytes && !onBytes(bytes)) return std::nullopt;
            continue;
        }
        for (std::size_t i = from; i < got; ++i) {
            const char c = buf[i];
            if (c == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = false;
            if (c == '\r' || c == '\n') {
                ++lines;
                inLine = false;
                lineLen = 0;
                afterCr = c == '\r';
            } else {
                inLine = true;
                if (++lineLen > TextLineReader::kDefaultMaxLineBytes) return std::nullopt;
            }
        }
        bytes += static_cast<long long>(got);
        if (onBytes && !onBytes(bytes)) return std::nullopt;
    }
    if (std::ferror(f.get())) return std::nullopt;
    return lines + (inLine ? 1 : 0);
}

}  // namespace curvalon
