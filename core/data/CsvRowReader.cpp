#include "data/CsvRowReader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <thread>

#include "data/CellText.h"

namespace curvalon {

struct TCsvRowReader::Part {
    struct Row {
        std::uint32_t begin = 0, length = 0;  // the line in the slab, without its line end
        std::uint32_t bound = 0;              // its first entry in bounds
        std::uint32_t fields = 0;             // fields kept: min(its field count, maxField)
        bool nonAscii = false;                // not split; reading it hands over
    };
    std::size_t from = 0, to = 0;
    std::vector<Row> rows;
    std::vector<std::uint32_t> bounds;  // start and end of each kept field
    // numberCols.size() numbers for every row, kNotANumberCell where it has no such field
    std::vector<double> numbers;
    std::string scratch;

    void parse(const char* b, bool lastAtEof, const Options& o);
};

namespace {

double cellNumber(std::string_view raw, std::string& scratch) {
    if (raw.find('"') != std::string_view::npos) {
        scratch.clear();
        for (char ch : raw)
            if (ch != '"') scratch.push_back(ch);
        raw = scratch;
    }
    return ParseCellNumber(raw).value_or(kNotANumberCell);
}

// What a byte means to the splitter: most bytes are plain and passed over in a tight loop.
enum : unsigned char { kPlain = 0, kComma, kLineEnd, kHigh, kQuote };
constexpr std::array<unsigned char, 256> kByteClass = [] {
    std::array<unsigned char, 256> t{};
    t[static_cast<unsigned char>(',')] = kComma;
    t[static_cast<unsigned char>('\r')] = kLineEnd;
    t[static_cast<unsigned char>('\n')] = kLineEnd;
    t[static_cast<unsigned char>('"')] = kQuote;
    for (int c = 0x80; c < 256; ++c) t[static_cast<std::size_t>(c)] = kHigh;
    return t;
}();

// The first byte at or after i (before to) that is not plain: the tight loop of the splitter,
// sixteen bytes at a time where the processor compares them at once.
inline std::size_t nextSpecial(const char* b, std::size_t i, std::size_t to) {
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(','), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'),
                  quote = _mm_set1_epi8('"');
    while (i + 16 <= to) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, cr)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, quote)));
        // A byte from 0x80 up has its top bit set: the mask of v itself.
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit) | _mm_movemask_epi8(v));
        if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
        i += 16;
    }
#endif
    while (i < to && kByteClass[static_cast<unsigned char>(b[i])] == kPlain) ++i;
    return i;
}

}  // namespace

// Lines as TCsvLineSource cuts them: CR, LF or CR LF ends a line; the bytes after the last line
// end are a line only at the end of the file.
void TCsvRowReader::Part::parse(const char* b, bool lastAtEof, const Options& o) {
    rows.clear();
    bounds.clear();
    numbers.clear();
    const std::size_t nCols = o.numberCols.size();
    const auto maxField = o.maxField;
    std::size_t p = from;
    while (p < to) {
        Row row;
        row.begin = static_cast<std::uint32_t>(p);
        row.bound = static_cast<std::uint32_t>(bounds.size());
        std::size_t start = p, id = 1, i = p;
        bool ascii = true, quoted = false;
        for (;;) {
            i = nextSpecial(b, i, to);
            if (i == to) break;
            const unsigned char k = kByteClass[static_cast<unsigned char>(b[i])];
            if (k == kLineEnd) break;
            if (k == kComma) {
                if (id <= maxField) {
                    bounds.push_back(static_cast<std::uint32_t>(start));
                    bounds.push_back(static_cast<std::uint32_t>(i));
                }
                ++id;
                start = i + 1;
            } else if (k == kHigh) {
                ascii = false;
            } else {
                quoted = true;
            }
            ++i;
        }
        if (i == to && !lastAtEof) break;  // cannot happen: a part ends after a line end
        if (id <= maxField) {
            bounds.push_back(static_cast<std::uint32_t>(start));
            bounds.push_back(static_cast<std::uint32_t>(i));
        }
        row.length = static_cast<std::uint32_t>(i - p);
        if (!ascii) {
            row.nonAscii = true;
            bounds.resize(row.bound);
            numbers.insert(numbers.end(), nCols, kNotANumberCell);
        } else {
            row.fields = static_cast<std::uint32_t>((bounds.size() - row.bound) / 2);
            bool beyond = false;  // the columns are sorted: once one is missing, so are the rest
            for (std::size_t j = 0; j < nCols; ++j) {
                const int c = o.numberCols[j];
                beyond = beyond || c < 1 || static_cast<std::uint32_t>(c) > row.fields;
                if (beyond) {
                    numbers.push_back(kNotANumberCell);
                    continue;
                }
                const std::size_t k = row.bound + 2 * static_cast<std::size_t>(c - 1);
                const std::string_view raw(b + bounds[k], bounds[k + 1] - bounds[k]);
                numbers.push_back(quoted ? cellNumber(raw, scratch) : ParseCellNumber(raw).value_or(kNotANumberCell));
            }
        }
        rows.push_back(row);
        std::size_t next = i + 1;
        if (i < to && b[i] == '\r' && next < to && b[next] == '\n') ++next;
        p = std::min(next, to);
    }
}

TCsvRowReader::TCsvRowReader() = default;
TCsvRowReader::~TCsvRowReader() = default;

bool TCsvRowReader::open(const std::string& path, Options options, std::string* error) {
    close();
    opt_ = std::move(options);
    std::sort(opt_.numberCols.begin(), opt_.numberCols.end());
    if (opt_.threads == 0) opt_.threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    opt_.slabBytes = std::max<std::size_t>(opt_.slabBytes, 1);
    path_ = path;
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) {
        // The line reader's own message for a file that cannot be opened.
        TCsvLineSource probe;
        probe.open(path, error);
        error_ = probe.error();
        return false;
    }
    return true;
}

void TCsvRowReader::close() {
    file_.reset();
    serial_.reset();
    buf_.clear();
    buf_.shrink_to_fit();
    parts_.clear();
    end_ = cut_ = 0;
    eof_ = false;
    atStart_ = true;
    part_ = row_ = 0;
    lines_ = 0;
    error_.clear();
}

bool TCsvRowReader::loadSlab() {
    // Keep the bytes after the last parsed line end.
    if (cut_ > 0) {
        std::memmove(buf_.data(), buf_.data() + cut_, end_ - cut_);
        end_ -= cut_;
        cut_ = 0;
    }
    // The parts keep their arrays from slab to slab.
    for (Part& q : parts_) q.rows.clear();
    part_ = row_ = 0;
    std::size_t cut = 0;
    std::size_t clean = 0;  // no line end before this
    for (;;) {
        if (!eof_) {
            // A long line makes the buffer grow geometrically, so its bytes are moved a
            // bounded number of times.
            if (buf_.size() < end_ + opt_.slabBytes) buf_.resize(std::max(end_ + opt_.slabBytes, 2 * end_));
            const std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_.get());
            if (got == 0) {
                if (std::ferror(file_.get())) return false;  // the line reader says why
                eof_ = true;
            }
            end_ += got;
        }
        if (atStart_) {
            if (end_ < kUtf8Bom.size() && !eof_) continue;
            atStart_ = false;
            if (std::string_view(buf_.data(), end_).starts_with(kUtf8Bom)) return false;
        }
        if (eof_) {
            cut = end_;
            break;
        }
        // After the last line end; a CR as the very last byte does not count, an LF may follow.
        const std::size_t lim = buf_[end_ - 1] == '\r' ? end_ - 1 : end_;
        std::size_t q = lim;
        while (q > clean && buf_[q - 1] != '\n' && buf_[q - 1] != '\r') --q;
        if (q > clean) {
            cut = q;
            break;
        }
        clean = lim;
        // No whole line yet: a line longer than the read limit goes to the line reader.
        if (end_ > opt_.maxLineBytes + 2) return false;
    }
    cut_ = cut;
    if (cut == 0) return true;  // the end of the file

    const unsigned T = cut >= opt_.parallelMinBytes ? std::max(opt_.threads, 1u) : 1u;
    parts_.resize(T);
    std::size_t from = 0;
    for (unsigned k = 0; k < T; ++k) {
        std::size_t to = cut;
        if (k + 1 < T) {
            to = std::max(from, cut / T * (k + 1));
            while (to < cut && buf_[to] != '\n' && buf_[to] != '\r') ++to;
            if (to < cut) {
                if (buf_[to] == '\r' && to + 1 < cut && buf_[to + 1] == '\n') ++to;
                ++to;
            }
        }
        parts_[k].from = from;
        parts_[k].to = to;
        from = to;
    }
    const char* b = buf_.data();
    const bool atEof = eof_;
    std::vector<std::thread> helpers;
    for (unsigned k = 1; k < T; ++k)
        helpers.emplace_back([&, k] { parts_[k].parse(b, atEof && parts_[k].to == cut, opt_); });
    parts_[0].parse(b, atEof && parts_[0].to == cut, opt_);
    for (auto& t : helpers) t.join();
    return true;
}

TCsvRowReader::Next TCsvRowReader::advance() {
    for (;;) {
        while (part_ < parts_.size() && row_ >= parts_[part_].rows.size()) {
            ++part_;
            row_ = 0;
        }
        if (part_ < parts_.size()) break;
        if (!file_) return Next::End;
        if (!loadSlab()) return Next::Serial;
        if (cut_ == 0) return Next::End;
    }
    if (parts_[part_].rows[row_].length > opt_.maxLineBytes) return Next::Serial;
    return Next::Line;
}

bool TCsvRowReader::handOver() {
    file_.reset();
    buf_.clear();
    buf_.shrink_to_fit();
    parts_.clear();
    part_ = row_ = 0;
    end_ = cut_ = 0;
    serial_ = std::make_unique<TCsvLineSource>(opt_.maxLineBytes);
    std::string err;
    if (!serial_->open(path_, &err)) return false;
    for (long long i = 0; i < lines_; ++i)
        if (!serial_->skipLine()) return false;
    return true;
}

bool TCsvRowReader::skip() {
    if (!serial_) {
        switch (advance()) {
        case Next::Line:
            ++row_;
            ++lines_;
            return true;
        case Next::End:
            return false;
        case Next::Serial:
            if (!handOver()) return false;
            break;
        }
    }
    if (!serial_->skipLine()) return false;
    ++lines_;
    return true;
}

bool TCsvRowReader::read(std::vector<std::string>& fields, double* numbers) {
    if (fields.size() < opt_.maxField + 1) fields.resize(opt_.maxField + 1);
    return readLine(&fields, numbers);
}

bool TCsvRowReader::readNumbers(double* numbers) { return readLine(nullptr, numbers); }

std::size_t TCsvRowReader::readNumberRows(std::size_t max, const double*& numbers) {
    if (serial_) return 0;
    while (part_ < parts_.size() && row_ >= parts_[part_].rows.size()) {
        ++part_;
        row_ = 0;
    }
    if (part_ >= parts_.size()) return 0;
    const Part& p = parts_[part_];
    const std::size_t avail = std::min(max, p.rows.size() - row_);
    std::size_t n = 0;
    while (n < avail && !p.rows[row_ + n].nonAscii && p.rows[row_ + n].length <= opt_.maxLineBytes) ++n;
    numbers = p.numbers.data() + row_ * opt_.numberCols.size();
    row_ += n;
    lines_ += static_cast<long long>(n);
    return n;
}

bool TCsvRowReader::readLine(std::vector<std::string>* fields, double* numbers) {
    if (!serial_) {
        switch (advance()) {
        case Next::Line: {
            const Part& p = parts_[part_];
            const Part::Row& row = p.rows[row_];
            if (row.nonAscii) {
                if (!handOver()) return false;
                break;
            }
            const char* b = buf_.data();
            for (std::size_t c = 1; fields && c <= opt_.maxField; ++c) {
                std::string& f = (*fields)[c];
                if (c > row.fields) {
                    f.clear();
                    continue;
                }
                const std::size_t k = row.bound + 2 * (c - 1);
                const std::string_view raw(b + p.bounds[k], p.bounds[k + 1] - p.bounds[k]);
                if (raw.find('"') == std::string_view::npos) {
                    f.assign(raw);
                } else {
                    f.clear();
                    for (char ch : raw)
                        if (ch != '"') f.push_back(ch);
                }
            }
            const std::size_t nCols = opt_.numberCols.size();
            std::copy_n(p.numbers.data() + row_ * nCols, nCols, numbers);
            ++row_;
            ++lines_;
            return true;
        }
        case Next::End:
            return false;
        case Next::Serial:
            if (!handOver()) return false;
            break;
        }
    }
    if (!serial_->readLine(line_)) return false;
    ++lines_;
    std::vector<std::string>& f = fields ? *fields : lineFields_;
    SplitFieldsInto(line_, ',', opt_.maxField, f);
    for (std::size_t j = 0; j < opt_.numberCols.size(); ++j)
        numbers[j] = ParseCellNumber(f[static_cast<std::size_t>(opt_.numberCols[j])]).value_or(kNotANumberCell);
    return true;
}

}  // namespace curvalon
