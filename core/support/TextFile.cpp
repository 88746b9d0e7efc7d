/*
 * Reads and writes the program's text files: reading recognises a UTF-8 byte order mark, plain
 * UTF-8 or CP932 and always yields UTF-8, and writing replaces the target through a temporary file
 * in the same folder that is synced and then renamed over it. Whole-file reading goes through
 * ReadFileBytes and DecodeText, which judge the entire buffer at once. TextLineReader instead
 * reads in chunks, judges the encoding from about a chunk of bytes after the first non-ASCII byte,
 * and decodes line by line, converting CP932 through an iconv decoder built on first need. CR, LF
 * and CRLF all end a line. Invalid bytes become replacement characters rather than errors, while
 * I/O failures produce a message through an optional error string.
 */
#include "support/TextFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace curvalon {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string systemReason(int err) { return std::strerror(err); }

// A null error pointer means the caller does not want the message.
void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// Length of the UTF-8 sequence at the start of s: > 0 when it is a complete valid sequence,
// 0 when the first byte cannot start one or a later byte breaks it, -1 when s ends in the
// middle of what is so far a valid sequence.
int utf8SequenceLength(std::string_view s) {
    // The caller passes a non-empty view; the first byte is read without a size check.
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return 1;
    int len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // Leads C0, C1 and F5..FF fall to the final branch and return 0, as do stray continuation
    // bytes 80..BF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < len; ++i) {
        // Truncation is reported only when every byte so far fits: "E0 41" returns 0 at the second
        // byte, while "E0 A0" alone returns -1.
        if (static_cast<std::size_t>(i) >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[i]);
        // Only the second byte has a narrowed range; later bytes accept any continuation 80..BF.
        // E0 9F 80 fails at the second byte, E0 A0 80 gives 3.
        const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        if (b < l || b > h) return 0;
    }
    return len;
}

enum class Utf8Check { Valid, Invalid, Truncated };

// Stops at the first problem, so Truncated means every byte before the cut tail was valid; the
// line reader relies on this to tell a chunk cut mid-character from bad data.
Utf8Check checkUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        int n = utf8SequenceLength(s.substr(i));
        if (n == 0) return Utf8Check::Invalid;
        if (n < 0) return Utf8Check::Truncated;
        i += static_cast<std::size_t>(n);
    }
    return Utf8Check::Valid;
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 with every byte that does not belong to a valid sequence replaced by U+FFFD.
std::string repairUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        // An invalid lead and a truncated tail both replace one byte and restart at the next: a
        // trailing "E3 81" gives two replacement characters.
        int n = utf8SequenceLength(s.substr(i));
        if (n > 0) {
            out.append(s.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out.append(kReplacement);
            ++i;
        }
    }
    return out;
}

}  // namespace

// glibc's "CP932" converter (Shift_JIS with the Windows extensions; 0x5C is a backslash).
class Cp932Decoder {
public:
    // iconv_open returns (iconv_t)-1 when the conversion is not available; ok() tests for that and
    // decode then falls back to keeping ASCII.
    Cp932Decoder() : cd_(iconv_open("UTF-8", "CP932")) {}
    ~Cp932Decoder() {
        if (ok()) iconv_close(cd_);
    }
    Cp932Decoder(const Cp932Decoder&) = delete;
    Cp932Decoder& operator=(const Cp932Decoder&) = delete;

    void decode(std::string_view in, std::string& out) {
        out.clear();
        if (!ok()) {  // no converter installed: keep ASCII, mark the rest
            for (char c : in) {
                if (static_cast<unsigned char>(c) < 0x80)
                    out.push_back(c);
                else
                    out.append(kReplacement);
            }
            return;
        }
        // Resets the conversion state so nothing left over from a previous input affects this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // One input byte gives at most three output bytes.
        out.resize(in.size() * 3 + 8);
        char* inp = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outp = out.data();
        std::size_t outLeft = out.size();
        // Resizing can move the buffer, so outp and outLeft are rebuilt from the count already
        // written; the new size is at least double plus need.
        auto grow = [&](std::size_t need) {
            if (outLeft >= need) return;
            const auto used = static_cast<std::size_t>(outp - out.data());
            out.resize(out.size() * 2 + need);
            outp = out.data() + used;
            outLeft = out.size() - used;
        };
        while (inLeft > 0) {
            // A result other than -1 means all input was converted.
            if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1)) break;
            // Output full: iconv has already advanced both pointers and counts, so after growing
            // it resumes where it stopped.
            if (errno == E2BIG) {
                grow(16);
                continue;
            }
            // EILSEQ, or EINVAL for a lead byte at the very end: one bad byte, then go on.
            grow(kReplacement.size());
            std::memcpy(outp, kReplacement.data(), kReplacement.size());
            outp += kReplacement.size();
            outLeft -= kReplacement.size();
            // Skips only the byte iconv stopped at, so ASCII following a bad lead byte is still
            // converted.
            ++inp;
            --inLeft;
        }
        // Trims the spare room to the bytes actually written.
        out.resize(static_cast<std::size_t>(outp - out.data()));
    }

private:
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

bool IsValidUtf8(std::string_view bytes) { return checkUtf8(bytes) == Utf8Check::Valid; }

// A BOM decides first; otherwise valid UTF-8, pure ASCII and empty input included, is UTF-8, and
// anything else is taken as CP932.
TextEncoding DetectEncoding(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Bom)) return TextEncoding::Utf8Bom;
    return IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

std::string Cp932ToUtf8(std::string_view bytes) {
    // Opens and closes an iconv converter for each call.
    Cp932Decoder dec;
    std::string out;
    dec.decode(bytes, out);
    return out;
}

std::string DecodeText(std::string_view bytes) {
    switch (DetectEncoding(bytes)) {
    case TextEncoding::Utf8Bom: {
        std::string_view body = bytes.substr(kUtf8Bom.size());
        // After a BOM the body is never tried as CP932; bytes that break UTF-8 become replacement
        // characters instead.
        return IsValidUtf8(body) ? std::string(body) : repairUtf8(body);
    }
    case TextEncoding::Cp932:
        return Cp932ToUtf8(bytes);
    default:
        // Valid UTF-8 without a BOM is returned byte for byte.
        return std::string(bytes);
    }
}

namespace {
// First CR or LF at or after `from`, or npos. A plain byte loop: find_first_of with a set of two
// characters costs a call per byte.
std::size_t findLineEnd(std::string_view text, std::size_t from) {
    const char* p = text.data();
    for (std::size_t i = from, n = text.size(); i < n; ++i)
        if (p[i] == '\n' || p[i] == '\r') return i;
    return std::string_view::npos;
}
}  // namespace

// Each call returns the line at start without its break and moves start past it. "a\r\nb" yields
// "a" then "b"; a final break adds no empty line, but "a\n\n" yields "a" and "".
bool NextLine(std::string_view text, std::size_t& start, std::string_view& line) {
    if (start >= text.size()) return false;
    const std::size_t end = findLineEnd(text, start);
    if (end == std::string_view::npos) {
        line = text.substr(start);
        start = text.size();
        return true;
    }
    line = text.substr(start, end - start);
    start = end + 1;
    // A lone CR also ends a line; only a CR directly followed by LF swallows that LF.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    return true;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::string_view line;
    while (NextLine(text, start, line)) lines.emplace_back(line);
    return lines;
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::string* error) {
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // The unique_ptr closes the file on every return path.
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        // errno is saved before the message is built, since the string operations may change it.
        const int err = errno;
        setError(error, "ファイルを開けません: " + path + " (" + systemReason(err) + ")");
        return std::nullopt;
    }
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        std::size_t got = std::fread(buf, 1, sizeof buf, f.get());
        bytes.append(buf, got);
        // A short read ends the loop whether it came from end of file or from an error; ferror
        // below tells them apart.
        if (got < sizeof buf) break;
    }
    if (std::ferror(f.get())) {
        const int err = errno;
        setError(error, "ファイルを読み込めません: " + path + " (" + systemReason(err) + ")");
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> ReadTextFile(const std::string& path, std::string* error) {
    auto bytes = ReadFileBytes(path, error);
    if (!bytes) return std::nullopt;
    return DecodeText(*bytes);
}

// With SIGXFSZ ignored, a write past the file size limit fails with EFBIG instead of ending the
// process.
void IgnoreFileSizeSignal() {
    // Looked at on every call: a handler someone installed stays, and an action set back to
    // the default since the last write (a child that resets its signals) is ignored again.
    struct sigaction now {};
    if (::sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
}

// Creates ".<name>.tmp<pid>-<counter>" in the target's own folder so that the later rename stays
// within one filesystem. O_EXCL makes creation fail rather than reuse an existing file; only
// EEXIST retries, up to 100 times, and otherwise an empty name is returned with errno from the
// last open.
std::string CreateTempFileBeside(const std::string& target, int* fdOut) {
    namespace fs = std::filesystem;
    IgnoreFileSizeSignal();
    const fs::path t(target);
    fs::path dir = t.parent_path();
    if (dir.empty()) dir = ".";
    // Atomic, so callers on different threads of one process get different names.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".";
        name += t.filename().string();
        name += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const std::string tmp = (dir / name).string();
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Without fdOut the empty file stays on disk and only its name is returned.
            if (fdOut) *fdOut = fd;
            else ::close(fd);
            return tmp;
        }
        if (errno != EEXIST) break;
    }
    return {};
}

// Destroying an uncommitted replacement removes its temporary file; after a successful Commit tmp_
// is empty and the target is left alone.
TFileReplacement::~TFileReplacement() { Abandon(); }

// Every failure of Begin and Commit goes through here, so none of them leaves a temporary file
// behind.
bool TFileReplacement::fail(std::string* error, int err) {
    setError(error, "ファイルに書き込めません: " + path_ + " (" + systemReason(err) + ")");
    Abandon();
    return false;
}

void TFileReplacement::CloseFd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TFileReplacement::Abandon() {
    CloseFd();
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
}

bool TFileReplacement::Begin(const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    IgnoreFileSizeSignal();
    // Begin may be called again on the same object; a temporary from an earlier Begin is discarded
    // first.
    Abandon();
    path_ = path;
    // Through a symbolic link (a chain of them): replace the file it points to, not the link.
    fs::path target(path);
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        // weakly_canonical resolves the whole chain even when the file at its end does not exist
        // yet.
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (ec) return fail(error, ec.value());
        target = resolved;
    }
    // A path ending in a separator names no file.
    if (target.filename().empty()) return fail(error, EISDIR);
    target_ = target.string();
    struct stat st {};
    // stat follows links, so exists_ describes the resolved target; a missing file (ENOENT) is
    // accepted and comes into being at the rename.
    exists_ = ::stat(target_.c_str(), &st) == 0;
    if (exists_) {
        if (S_ISDIR(st.st_mode)) return fail(error, EISDIR);
        if (!S_ISREG(st.st_mode)) return fail(error, EINVAL);
        // The rename would replace a file its user may not write (the folder's permission is
        // all a rename asks for): refuse as a write in place would be refused.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail(error, errno);
        // Kept so that Commit can give the new file the old file's permission bits, owner and
        // group.
        mode_ = st.st_mode & 07777;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
    } else if (errno != ENOENT) {
        return fail(error, errno);
    }
    tmp_ = CreateTempFileBeside(target_, &fd_);
    // errno still holds the cause from the last open inside CreateTempFileBeside.
    if (tmp_.empty()) return fail(error, errno);
    return true;
}

bool TFileReplacement::Commit(std::string* error) {
    // Commit without a successful Begin, or a second Commit, fails with EBADF.
    if (tmp_.empty()) return fail(error, EBADF);
    // When the descriptor was already closed, the temporary is reopened for the ownership, mode
    // and sync calls.
    if (fd_ < 0) {
        fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) return fail(error, errno);
    }
    if (exists_) {
        // Owner and group first (a change of owner clears the set-id bits), then the mode.
        if (::fchown(fd_, static_cast<uid_t>(uid_), static_cast<gid_t>(gid_)) != 0)
            (void)!::fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(gid_));
        if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) return fail(error, errno);
    }
    // The data reaches the disk before the rename makes it visible, so the target holds either the
    // old or the complete new contents.
    if (::fsync(fd_) != 0) return fail(error, errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return fail(error, errno);
    // On failure fail() unlinks the temporary and the original stays as it was.
    if (::rename(tmp_.c_str(), target_.c_str()) != 0) return fail(error, errno);
    // Cleared at once so that Abandon, from fail or the destructor, cannot unlink the path that is
    // now the target.
    tmp_.clear();
    // Make the rename itself durable; a failure here leaves a complete file either way.
    std::filesystem::path dir = std::filesystem::path(target_).parent_path();
    if (dir.empty()) dir = ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Retries writes interrupted by a signal and carries on after short writes; any other error
// abandons the temporary before the rename, so the original file is untouched.
bool WriteTextFileAtomic(const std::string& path, std::string_view utf8, std::string* error) {
    TFileReplacement out;
    if (!out.Begin(path, error)) return false;
    const char* p = utf8.data();
    std::size_t left = utf8.size();
    while (left > 0) {
        ssize_t n = ::write(out.fd(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            out.Abandon();
            setError(error, "ファイルに書き込めません: " + path + " (" + systemReason(err) + ")");
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return out.Commit(error);
}

// ---- TextLineReader ------------------------------------------------------------------------

TextLineReader::TextLineReader(std::size_t maxLineBytes, std::size_t chunkBytes)
    : maxLine_(maxLineBytes), chunk_(std::max<std::size_t>(chunkBytes, 1)) {}

TextLineReader::~TextLineReader() = default;

// Returns the reader to its initial state so that open or attach starts a fresh input;
// shrink_to_fit releases a buffer grown by a long line.
void TextLineReader::close() {
    file_.reset();
    stream_ = nullptr;
    path_.clear();
    buf_.clear();
    buf_.shrink_to_fit();
    pos_ = scan_ = asciiTo_ = 0;
    eof_ = started_ = skipLf_ = false;
    encoding_ = TextEncoding::Unknown;
    lines_ = 0;
    error_.clear();
}

// On failure the message is kept in error_ and also copied to the caller's string.
bool TextLineReader::open(const std::string& path, std::string* error) {
    close();
    path_ = path;
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) {
        const int err = errno;
        fail("ファイルを開けません: " + path + " (" + systemReason(err) + ")");
        setError(error, error_);
        return false;
    }
    return true;
}

// The stream is only pointed to, never owned; it has to stay alive while lines are read.
void TextLineReader::attach(std::istream& in) {
    close();
    stream_ = &in;
}

bool TextLineReader::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

// Appends up to chunk_ bytes to buf_ and returns true only when some arrived. Zero bytes sets
// eof_; a read error sets eof_ and records the failure, so later calls return false at once.
bool TextLineReader::readChunk() {
    if (eof_) return false;
    const std::size_t old = buf_.size();
    buf_.resize(old + chunk_);
    std::size_t got = 0;
    bool bad = false;
    if (file_) {
        got = std::fread(buf_.data() + old, 1, chunk_, file_.get());
        bad = got < chunk_ && std::ferror(file_.get());
    } else if (stream_) {
        stream_->read(buf_.data() + old, static_cast<std::streamsize>(chunk_));
        got = static_cast<std::size_t>(stream_->gcount());
        bad = stream_->bad();
    }
    buf_.resize(old + got);
    if (bad) {
        eof_ = true;
        fail("ファイルを読み込めません" + (path_.empty() ? std::string() : ": " + path_));
        return false;
    }
    if (got == 0) eof_ = true;
    return got > 0;
}

// Returns false only on a read failure; reaching end of input still returns true.
bool TextLineReader::fill() {
    readChunk();
    if (failed()) return false;
    lookAtNewBytes();
    return !failed();
}

// Runs after each fill. It first waits until enough bytes for a BOM are in or the input ended,
// then, while the encoding is still Unknown, scans only bytes past asciiTo_, so each byte is
// examined once. Pure-ASCII input never settles an encoding, which decodeInto does not need for
// ASCII lines.
void TextLineReader::lookAtNewBytes() {
    if (!started_) {
        if (buf_.size() < kUtf8Bom.size() && !eof_) return;
        started_ = true;
        if (std::string_view(buf_).starts_with(kUtf8Bom)) {
            // Every position starts after the BOM, so it never appears in the first line.
            pos_ = scan_ = asciiTo_ = kUtf8Bom.size();
            encoding_ = TextEncoding::Utf8Bom;
            return;
        }
    }
    if (encoding_ != TextEncoding::Unknown) return;
    auto it = std::find_if(buf_.begin() + static_cast<std::ptrdiff_t>(asciiTo_), buf_.end(),
                           [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (it == buf_.end()) {
        asciiTo_ = buf_.size();
        return;
    }
    // The first non-ASCII byte: judge the file by a chunk's worth of bytes from here.
    const auto q = static_cast<std::size_t>(it - buf_.begin());
    // Reads ahead until a full chunk follows the first non-ASCII byte or the input ends, so the
    // verdict rests on more than a few bytes.
    while (buf_.size() - q < chunk_ && readChunk()) {
    }
    if (failed()) return;
    const Utf8Check c = checkUtf8(std::string_view(buf_).substr(q));
    // A sequence cut by the look-ahead's end still counts as UTF-8 while more input remains, but
    // cut at end of file it means CP932. The verdict holds for the rest of the input.
    encoding_ = (c == Utf8Check::Valid || (c == Utf8Check::Truncated && !eof_)) ? TextEncoding::Utf8
                                                                                 : TextEncoding::Cp932;
}

// ASCII lines are copied under any encoding. Under a BOM bad bytes are replaced; under a UTF-8
// verdict a line that fails the check is converted as CP932 instead; otherwise every non-ASCII
// line goes through CP932.
void TextLineReader::decodeInto(std::string_view raw, std::string& line) {
    if (isAscii(raw)) {
        line.assign(raw);
        return;
    }
    if (encoding_ == TextEncoding::Utf8Bom) {
        line = IsValidUtf8(raw) ? std::string(raw) : repairUtf8(raw);
        return;
    }
    if (encoding_ == TextEncoding::Utf8 && IsValidUtf8(raw)) {
        line.assign(raw);
        return;
    }
    // Built on first need and reused for every later line.
    if (!cp932_) cp932_ = std::make_unique<Cp932Decoder>();
    cp932_->decode(raw, line);
}

// Gives the next line without its break, or false at end of input or after a failure whose text is
// in error_. The limit maxLine_ counts raw bytes before decoding, and exceeding it fails the whole
// reader.
bool TextLineReader::readLine(std::string& line) {
    line.clear();
    if (failed() || (!file_ && !stream_)) return false;
    auto tooLong = [&] {
        return fail("行が長すぎます: " + (path_.empty() ? std::string() : path_ + " の ") +
                    std::to_string(lines_ + 1) + " 行目 (上限 " + std::to_string(maxLine_) +
                    " バイト)");
    };
    for (;;) {
        if (started_) {
            // The previous line ended with a CR at the end of the buffer; whether an LF follows
            // could only be seen once more bytes arrived.
            if (skipLf_ && pos_ < buf_.size()) {
                if (buf_[pos_] == '\n') ++pos_;
                skipLf_ = false;
            }
            if (!skipLf_) {
                // Searching resumes at scan_, past bytes already known to hold no break, so a long
                // line is not rescanned after each fill.
                const std::size_t i = findLineEnd(buf_, std::max(pos_, scan_));
                if (i != std::string::npos) {
                    // With maxLine_ 10, a line of 10 bytes before its break passes and one of 11
                    // fails.
                    if (i - pos_ > maxLine_) return tooLong();
                    decodeInto(std::string_view(buf_).substr(pos_, i - pos_), line);
                    skipLf_ = buf_[i] == '\r';
                    pos_ = scan_ = i + 1;
                    ++lines_;
                    return true;
                }
                scan_ = buf_.size();
                // Checked before reading more, so an endless line stops the reader instead of
                // growing the buffer without bound.
                if (buf_.size() - pos_ > maxLine_) return tooLong();
                if (eof_) {
                    if (pos_ >= buf_.size()) return false;
                    // The last line, which has no break after it.
                    decodeInto(std::string_view(buf_).substr(pos_), line);
                    pos_ = scan_ = buf_.size();
                    ++lines_;
                    return true;
                }
            } else if (eof_) {
                return false;
            }
        }
        // Drop what has been consumed once it is at least as large as what is kept, so that
        // the bytes of a long line are moved a bounded number of times.
        if (pos_ > 0 && pos_ >= buf_.size() - pos_) {
            buf_.erase(0, pos_);
            // Every offset is shifted down by the bytes dropped.
            scan_ = scan_ > pos_ ? scan_ - pos_ : 0;
            asciiTo_ = asciiTo_ > pos_ ? asciiTo_ - pos_ : 0;
            pos_ = 0;
        }
        // At end of input fill still succeeds and the loop goes round once more, where the eof_
        // branches above end it.
        if (!fill()) return false;
    }
}

}  // namespace curvalon
