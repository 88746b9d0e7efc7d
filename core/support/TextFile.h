#pragma once
// Reading and writing text files.
//
// Text files (data files, time-series text, level files, Equation.txt) come from Windows
// machines as often as from this one: they are read as UTF-8, with or without a byte-order
// mark, and when the bytes are not valid UTF-8 as Shift_JIS (the Windows code page 932 variant).
// Everything inside the program is UTF-8, and files are written as UTF-8 without a mark.
//
// Line ends accepted when reading: CR LF, LF and a lone CR. A final line without a line end is
// a line; a line end at the very end of the text does not start another (empty) line.
//
// Bytes that cannot be decoded become U+FFFD, one per bad byte: decoding never fails.
#include <cstddef>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curvalon {

class Cp932Decoder;

enum class TextEncoding {
    Unknown,  // streaming reader only: nothing but ASCII seen so far
    Utf8,     // valid UTF-8 without a byte-order mark (plain ASCII counts as this)
    Utf8Bom,  // starts with EF BB BF
    Cp932,    // anything else
};

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool IsValidUtf8(std::string_view bytes);

// The encoding DecodeText would read the bytes in.
TextEncoding DetectEncoding(std::string_view bytes);

// The bytes as UTF-8: a leading byte-order mark is dropped (and the rest read as UTF-8, bad
// sequences replaced); otherwise valid UTF-8 is kept as it is and anything else is converted
// from code page 932.
std::string DecodeText(std::string_view bytes);

// Code page 932 to UTF-8; undecodable bytes become U+FFFD.
std::string Cp932ToUtf8(std::string_view bytes);

// Splits at CR LF, LF and CR (see the line rule above).
std::vector<std::string> SplitLines(std::string_view text);
// The same lines one at a time, for readers that stop early or keep little of each line:
// the line from start into *line, start moved past its end; false when the text is used up.
bool NextLine(std::string_view text, std::size_t& start, std::string_view& line);

// The whole file's bytes; nullopt with a message in *error (when given) if it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path, std::string* error);

// The whole file decoded by DecodeText.
std::optional<std::string> ReadTextFile(const std::string& path, std::string* error);

// Replacing a file through a temporary file beside it; every writer of the program that
// writes a whole file goes through this:
//  - a symbolic link is followed: the file it points to is replaced, the link stays;
//  - an existing target the user may not write (or that is not a regular file) is refused
//    before anything is written, with the system's reason, as a write in place would be;
//  - a new file gets the mode the umask gives (as open(…, 0666) would); a replaced file keeps
//    its permission bits, and its owner and group where the process may set them;
//  - the target is replaced only by Commit, after the content is on the disk; a replacement
//    that is not committed removes its temporary file and leaves the target as it was.
class TFileReplacement {
public:
    TFileReplacement() = default;
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // Checks the target and creates the temporary file (open for writing: fd()). False with
    // "ファイルに書き込めません: <path> (<reason>)" in *error.
    bool Begin(const std::string& path, std::string* error);
    // The file to write into, and its descriptor (-1 once closed or released).
    const std::string& TempPath() const { return tmp_; }
    int fd() const { return fd_; }
    // Closes the descriptor (for writers that open the temporary file by its path).
    void CloseFd();
    // The file that will be replaced (the link's target for a symbolic link).
    const std::string& Target() const { return target_; }
    // Flushes the temporary file to the disk, gives it the target's mode and owner and renames
    // it over the target. False with a message (the target untouched) on failure.
    bool Commit(std::string* error);
    // Removes the temporary file; the target stays as it was.
    void Abandon();

private:
    bool fail(std::string* error, int err);
    std::string path_, target_, tmp_;
    int fd_ = -1;
    bool exists_ = false;
    unsigned mode_ = 0;
    long long uid_ = -1, gid_ = -1;
};

// Writes the bytes through a TFileReplacement, so that readers see either the old file or the
// complete new one. On failure the target is untouched and false returned with a message.
bool WriteTextFileAtomic(const std::string& path, std::string_view utf8, std::string* error);

// A write beyond the process's file-size limit must fail like any other write (EFBIG), so
// that the writer can remove its temporary file and say why, instead of the process being
// killed by SIGXFSZ. Every writer of the program calls this first; the signal is then ignored
// for the whole process unless a handler of its own was installed.
void IgnoreFileSizeSignal();

// A new empty file in the folder of target, named "." + its name + ".tmp<pid>-<n>" and created
// exclusively, so that it is never a file that was there before: writers work in it and rename
// it over the target, and on failure remove only it. Its path, and *fd open for writing when
// fd is given (closed otherwise); an empty path with errno set when none could be created.
std::string CreateTempFileBeside(const std::string& target, int* fd = nullptr);

// Reads a text file of any size one decoded line at a time. Memory grows with the longest line
// read (a small multiple of it plus a few chunks), never beyond what the line limit allows.
//
// The encoding is settled by the first chunk(s): a byte-order mark means UTF-8; otherwise, at
// the first non-ASCII byte, the next chunk of bytes is examined and the file is taken as
// UTF-8 when they are valid UTF-8 and as code page 932 when not. In a file taken as UTF-8
// without a mark, a later line that is not valid UTF-8 is read as code page 932 on its own
// (a file patched together from both kinds); with a mark, bad bytes become U+FFFD.
//
// A line longer than the limit is an error: readLine returns false and error() says so;
// reading stops there.
class TextLineReader {
public:
    static constexpr std::size_t kDefaultMaxLineBytes = std::size_t{64} << 20;
    static constexpr std::size_t kDefaultChunkBytes = std::size_t{64} << 10;

    explicit TextLineReader(std::size_t maxLineBytes = kDefaultMaxLineBytes,
                            std::size_t chunkBytes = kDefaultChunkBytes);
    ~TextLineReader();
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;

    // Opens a file (closing any previous input); false with a message in *error and error().
    bool open(const std::string& path, std::string* error = nullptr);
    // Reads from a stream the caller keeps alive (closing any previous input).
    void attach(std::istream& in);
    void close();

    // The next line, without its line end. False at the end of the input or on an error.
    bool readLine(std::string& line);

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    TextEncoding encoding() const { return encoding_; }
    // Lines returned so far.
    std::size_t lineCount() const { return lines_; }

private:
    bool readChunk();
    bool fill();
    void lookAtNewBytes();
    void decodeInto(std::string_view raw, std::string& line);
    bool fail(std::string message);

    std::size_t maxLine_;
    std::size_t chunk_;
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::istream* stream_ = nullptr;
    std::string path_;
    std::string buf_;
    std::size_t pos_ = 0;       // start of the unread part of buf_
    std::size_t scan_ = 0;      // no line end in buf_ between pos_ and here
    std::size_t asciiTo_ = 0;   // buf_ before this was looked at for non-ASCII bytes
    bool eof_ = false;
    bool started_ = false;      // the byte-order mark has been looked for
    bool skipLf_ = false;       // the previous line ended in a CR that may pair with an LF
    TextEncoding encoding_ = TextEncoding::Unknown;
    std::size_t lines_ = 0;
    std::string error_;
    std::unique_ptr<Cp932Decoder> cp932_;
};

}  // namespace curvalon
