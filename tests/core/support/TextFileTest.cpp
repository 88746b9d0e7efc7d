/*
 * Tests text file handling. Bytes are classed as UTF-8, UTF-8 with a byte-order mark or Shift_JIS
 * (CP932) and decoded to UTF-8, and text is split at CR LF, LF or CR. TextLineReader decodes a
 * stream chunk by chunk, and its lines must equal those from decoding and splitting the whole
 * text. WriteTextFileAtomic and TFileReplacement replace files so that a failed or refused write
 * leaves the old file whole, with no temporary file, while modes, owners and symbolic links are
 * kept. Shift_JIS input comes from the test utilities' own encoder and from a fixture under
 * CURVALON_TEST_DATA.
 */
#include "support/TextFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <cstring>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "SupportTestUtil.h"

namespace curvalon {

// Lets gtest print TextEncoding by name in failure messages. The array is indexed by the enum's
// value, so its order must follow the enumerators from zero.
void PrintTo(TextEncoding e, std::ostream* os) {
    static const char* const names[] = {"Unknown", "Utf8", "Utf8Bom", "Cp932"};
    *os << names[static_cast<int>(e)];
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testutil::ScratchDir;
using testutil::Slurp;
using testutil::Spit;
using testutil::ToCp932;

namespace fs = std::filesystem;

// The UTF-8 byte-order mark.
const std::string kBom = "\xEF\xBB\xBF";

// ---- encoding detection and decoding -----------------------------------------------------

TEST(IsValidUtf8, AcceptsOnlyWellFormedSequences) {
    struct Case {
        std::string bytes;
        bool valid;
        const char* what;
    };
    // Overlong forms, surrogates and values above U+10FFFF are rejected even though their bytes
    // have the shape of a sequence. A mark alone is valid UTF-8 in its own right.
    const Case cases[] = {
        {"", true, "empty"},
        {"time,conc", true, "ASCII"},
        {"時間,濃度", true, "Japanese"},
        {"\xF0\x9F\x98\x80", true, "four-byte sequence"},
        {"\xEF\xBB\xBF", true, "byte-order mark alone"},
        {"\xC0\x80", false, "overlong NUL"},
        {"\xE0\x80\xAF", false, "overlong slash"},
        {"\xED\xA0\x80", false, "surrogate"},
        {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
        {"\xE6\x99", false, "cut off at the end"},
        {"\x80", false, "stray continuation byte"},
        {"a\xFF" "b", false, "byte never used"},
        {ToCp932("時間,濃度"), false, "Shift_JIS"},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.what;
}

TEST(DecodeText, ChoosesTheEncodingByTheBytes) {
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        std::string text;
        const char* what;
    };
    // Empty input counts as UTF-8. Bytes that are not valid UTF-8 fall to CP932, and bytes that
    // cannot be decoded become U+FFFD, the EF BF BD bytes in the expected texts.
    const Case cases[] = {
        {"時間,濃度\r\n1,2", TextEncoding::Utf8, "時間,濃度\r\n1,2", "UTF-8 kept"},
        {kBom + "時間,濃度\n", TextEncoding::Utf8Bom, "時間,濃度\n", "mark dropped"},
        {kBom, TextEncoding::Utf8Bom, "", "mark only"},
        {"", TextEncoding::Utf8, "", "empty"},
        {ToCp932("時間,濃度\r\n"), TextEncoding::Cp932, "時間,濃度\r\n", "Shift_JIS converted"},
        // 表 and ソ end in 0x5C, the backslash byte; a real backslash stays a backslash.
        {"\x95\x5C\x83\x5C\x5C", TextEncoding::Cp932, "表ソ\\", "trail byte 0x5C"},
        {"\xB1\xB2\xB3", TextEncoding::Cp932, "ｱｲｳ", "half-width katakana"},
        {"\x87\x40", TextEncoding::Cp932, "①", "Windows extension"},
        {"a\x80" "b", TextEncoding::Cp932, "a\xEF\xBF\xBD" "b", "undecodable byte"},
        {"\x8E\x9E\x8A", TextEncoding::Cp932, "時\xEF\xBF\xBD", "lead byte at the end"},
        {kBom + "a\xFF" "b", TextEncoding::Utf8Bom, "a\xEF\xBF\xBD" "b", "bad byte after mark"},
    };
    // Detection and decoding must agree for each case. For example, a mark followed by an invalid
    // byte stays Utf8Bom and only that byte is replaced, with no switch to CP932.
    for (const Case& c : cases) {
        EXPECT_EQ(DetectEncoding(c.bytes), c.encoding) << c.what;
        EXPECT_EQ(DecodeText(c.bytes), c.text) << c.what;
    }
}

TEST(SplitLines, AcceptsCrLfLfAndCr) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A final line end adds no empty line, so "a\n" gives one line. CR CR LF ends an empty line
    // after "a", and "a\n\r" ends "a" with LF and then an empty line with the CR.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\r", {"a", ""}},
        {"a\r", {"a"}},
        {"時間,濃度\r\n0,1", {"時間,濃度", "0,1"}},
    };
    // PrintToString makes the CR and LF characters visible in failure output.
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << ::testing::PrintToString(c.text);
}

TEST(ReadTextFile, ReadsAShiftJisFixture) {
    std::string error;
    // The fixture must hold these four lines in Shift_JIS, including half-width katakana and a
    // character whose trail byte is 0x5C.
    auto text = ReadTextFile(std::string(CURVALON_TEST_DATA) + "/support/items_sjis.csv", &error);
    ASSERT_TRUE(text) << error;
    EXPECT_THAT(SplitLines(*text), ElementsAre("時間,濃度", "0,1.25", "1,2.5", "表示ｱｲｳ,ソ\\"));
}

TEST(ReadTextFile, ReportsAMissingFile) {
    ScratchDir dir;
    std::string error;
    const std::string path = dir.file("nothing.csv");
    EXPECT_FALSE(ReadTextFile(path, &error));
    EXPECT_THAT(error, HasSubstr(path));
    // A folder path must fail as well rather than read as empty text.
    EXPECT_FALSE(ReadTextFile(dir.path().string(), &error)) << "a folder is not a file";
}

// ---- streaming reader -------------------------------------------------------------------

std::vector<std::string> ReadAllLines(TextLineReader& r) {
    // readLine returns false both at end of input and after an error, so callers check failed() to
    // tell the two apart.
    std::vector<std::string> lines;
    std::string line;
    while (r.readLine(line)) lines.push_back(line);
    return lines;
}

// Whatever the chunk size, the reader gives the lines that decoding the whole text and
// splitting it gives: line ends, byte-order marks and multibyte characters cut by a chunk
// boundary all come out the same.
TEST(TextLineReader, MatchesWholeFileDecodingForEveryChunkSize) {
    std::string asciiHead;
    // Forty ASCII lines put the first non-ASCII byte far into the stream, so with small chunks the
    // encoding is settled only after many reads.
    for (int i = 0; i < 40; ++i) asciiHead += "row " + std::to_string(i) + ",1.5\r\n";
    const std::string japanese = "時間,濃度\r\n0,1.25\r1,2.5\n表示ｱｲｳ,ソ\\\r\n\r\n最後の行";
    const std::vector<std::pair<std::string, const char*>> inputs = {
        {"", "empty"},
        {"a\r\nb\rc\nd\r\n", "ASCII, every line end"},
        {"x\r", "CR at the end"},
        {japanese, "UTF-8"},
        {kBom + japanese, "UTF-8 with mark"},
        {kBom, "mark only"},
        {ToCp932(japanese), "Shift_JIS"},
        {asciiHead + japanese, "UTF-8 after a long ASCII head"},
        {asciiHead + ToCp932(japanese), "Shift_JIS after a long ASCII head"},
    };
    for (const auto& [bytes, what] : inputs) {
        const auto expected = SplitLines(DecodeText(bytes));
        // Chunks of 1 to 5 and 7 bytes cut the mark, multibyte characters and CR LF pairs at many
        // different places, while 65536 holds each input in a single chunk.
        for (std::size_t chunk : {1, 2, 3, 4, 5, 7, 16, 100, 65536}) {
            std::istringstream in(bytes);
            // The arguments are the longest line allowed in bytes and the size of each read.
            TextLineReader r(TextLineReader::kDefaultMaxLineBytes, chunk);
            r.attach(in);
            EXPECT_EQ(ReadAllLines(r), expected) << what << ", chunk " << chunk;
            EXPECT_FALSE(r.failed()) << r.error();
            // lineCount counts the lines given out, which must match the whole-text split.
            EXPECT_EQ(r.lineCount(), expected.size());
        }
    }
}

TEST(TextLineReader, ReportsTheEncodingItSettledOn) {
    struct Case {
        std::string bytes;
        std::size_t chunk;
        TextEncoding encoding;
        const char* what;
    };
    std::string longHead(100000, 'a');
    longHead += "\n";
    // Pure ASCII never settles the encoding, so the result stays Unknown.
    const Case cases[] = {
        {"abc\n", 4, TextEncoding::Unknown, "ASCII only"},
        {"時間\n", 4, TextEncoding::Utf8, "UTF-8"},
        {kBom + "abc\n", 4, TextEncoding::Utf8Bom, "mark"},
        {ToCp932("時間\n"), 4, TextEncoding::Cp932, "Shift_JIS"},
        {longHead + ToCp932("時間\n"), TextLineReader::kDefaultChunkBytes, TextEncoding::Cp932,
         "Shift_JIS after a long ASCII line"},
        // 點 is EA 79 in Shift_JIS; EA alone at the end of the first chunk could still start a
        // UTF-8 sequence, so the decision needs the bytes after it.
        {"1234567" + ToCp932("點,値\n"), 8, TextEncoding::Cp932, "lead byte at a chunk's end"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        TextLineReader r(TextLineReader::kDefaultMaxLineBytes, c.chunk);
        r.attach(in);
        ReadAllLines(r);
        EXPECT_EQ(r.encoding(), c.encoding) << c.what;
    }
}

// A file taken as UTF-8 that later holds a Shift_JIS line reads that line as Shift_JIS.
TEST(TextLineReader, ReadsAStrayShiftJisLineInAUtf8File) {
    // The first line settles the file as UTF-8. The Shift_JIS second line is still decoded
    // correctly, while encoding() keeps reporting Utf8.
    const std::string bytes = "時間,濃度\n" + ToCp932("表示,ソ\n") + "1,2\n";
    std::istringstream in(bytes);
    TextLineReader r(TextLineReader::kDefaultMaxLineBytes, 8);
    r.attach(in);
    EXPECT_THAT(ReadAllLines(r), ElementsAre("時間,濃度", "表示,ソ", "1,2"));
    EXPECT_EQ(r.encoding(), TextEncoding::Utf8);
}

TEST(TextLineReader, ReadsTheFixtureFromDisk) {
    TextLineReader r;
    std::string error;
    ASSERT_TRUE(r.open(std::string(CURVALON_TEST_DATA) + "/support/items_sjis.csv", &error)) << error;
    EXPECT_THAT(ReadAllLines(r), ElementsAre("時間,濃度", "0,1.25", "1,2.5", "表示ｱｲｳ,ソ\\"));
    EXPECT_EQ(r.encoding(), TextEncoding::Cp932);
    EXPECT_FALSE(r.failed());
}

TEST(TextLineReader, OpenFailsForAMissingFile) {
    ScratchDir dir;
    TextLineReader r;
    std::string error;
    EXPECT_FALSE(r.open(dir.file("missing.csv"), &error));
    EXPECT_THAT(error, HasSubstr("missing.csv"));
    // A failed open leaves the reader failed, and readLine then returns false straight away.
    EXPECT_TRUE(r.failed());
    std::string line;
    EXPECT_FALSE(r.readLine(line));
}

TEST(TextLineReader, StopsAtALineLongerThanTheLimit) {
    // The lines are 5, 10 and 11 bytes long against a limit of 10: the third fails, and the line
    // after it is never returned, whatever the chunk size.
    const std::string bytes = "short\n" + std::string(10, 'x') + "\n" + std::string(11, 'y') + "\nafter\n";
    for (std::size_t chunk : {1, 4, 64}) {
        std::istringstream in(bytes);
        TextLineReader r(10, chunk);
        r.attach(in);
        std::string line;
        ASSERT_TRUE(r.readLine(line));
        EXPECT_EQ(line, "short");
        ASSERT_TRUE(r.readLine(line)) << "a line of exactly the limit is fine";
        EXPECT_EQ(line, std::string(10, 'x'));
        EXPECT_FALSE(r.readLine(line));
        EXPECT_TRUE(r.failed());
        // The error names the third line, the one that went over the limit.
        EXPECT_THAT(r.error(), HasSubstr("3 行目"));
        EXPECT_FALSE(r.readLine(line)) << "reading stops after the error";
    }
}

// An endless stream of bytes without a line end: the reader must give up after about the
// limit instead of growing its buffer for ever.
class EndlessBytes : public std::streambuf {
public:
    // Counts every byte handed to the reader.
    std::size_t served = 0;

protected:
    // Each refill hands out another 4096 'z' bytes and never reports end of stream.
    int_type underflow() override {
        block_.assign(4096, 'z');
        setg(block_.data(), block_.data(), block_.data() + block_.size());
        served += block_.size();
        return traits_type::to_int_type('z');
    }

private:
    std::string block_;
};

TEST(TextLineReader, MemoryForOneLineIsBounded) {
    EndlessBytes source;
    std::istream in(&source);
    // The limit is 1 MiB (1 << 20) and reads are 4096 bytes each.
    const std::size_t limit = std::size_t{1} << 20, chunk = 4096;
    TextLineReader r(limit, chunk);
    r.attach(in);
    std::string line;
    EXPECT_FALSE(r.readLine(line));
    EXPECT_TRUE(r.failed());
    // The reader may read a little past the limit before it stops, and at most four chunks of
    // slack are allowed.
    EXPECT_LE(source.served, limit + 4 * chunk);
}

// ---- atomic writing ---------------------------------------------------------------------

std::vector<std::string> FolderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteTextFileAtomic, CreatesAndReplacesLeavingNothingElse) {
    ScratchDir dir;
    const std::string path = dir.file("Equation.txt");
    std::string error;
    ASSERT_TRUE(WriteTextFileAtomic(path, "時間,濃度\r\n", &error)) << error;
    EXPECT_EQ(Slurp(path), "時間,濃度\r\n");
    ASSERT_TRUE(WriteTextFileAtomic(path, "new", &error)) << error;
    EXPECT_EQ(Slurp(path), "new");
    // Empty content writes an empty file rather than failing.
    ASSERT_TRUE(WriteTextFileAtomic(path, "", &error)) << error;
    EXPECT_EQ(Slurp(path), "");
    // Only the target remains, so each write removed or renamed its temporary file.
    EXPECT_THAT(FolderEntries(dir.path()), ElementsAre("Equation.txt"));
}

TEST(WriteTextFileAtomic, KeepsPermissionsAndWritesThroughALink) {
    ScratchDir dir;
    const std::string real = dir.file("real.ini"), link = dir.file("link.ini");
    Spit(real, "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);
    std::string error;
    // Writing through the link replaces the file it points to. The link stays a link and the real
    // file keeps its 0640 mode.
    ASSERT_TRUE(WriteTextFileAtomic(link, "new", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_THAT(FolderEntries(dir.path()), ElementsAre("link.ini", "real.ini"));
}

TEST(WriteTextFileAtomic, FailsCleanlyWhenTheTargetCannotBeWritten) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "sub");
    Spit(dir.file("sub/keep.txt"), "kept");
    std::string error;
    // A folder as target fails with a message, and the folder's contents stay as they were.
    EXPECT_FALSE(WriteTextFileAtomic(dir.file("sub"), "x", &error)) << "target is a folder";
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Slurp(dir.file("sub/keep.txt")), "kept");
    error.clear();
    // A path whose parent folders do not exist also fails with a message.
    EXPECT_FALSE(WriteTextFileAtomic(dir.file("no/such/folder.txt"), "x", &error));
    EXPECT_FALSE(error.empty());
    // Neither failure left a temporary file in the scratch folder.
    EXPECT_THAT(FolderEntries(dir.path()), ElementsAre("sub"));
}

// Replacing a file is refused where writing it in place would be: a file the user may not write
// stays as it was, with the system's reason, and no temporary file is left behind. Run where
// permissions apply (root would bypass them).
TEST(FileReplacement, AFileTheUserMayNotWriteIsNotReplaced) {
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = dir.file("results.csv");
    const bool asExpected = testutil::RunUnprivileged([&] {
        {
            // The inner block closes the stream, so the file is complete before its mode changes.
            std::ofstream(path, std::ios::binary) << "protected";
        }
        // Mode 0444 makes the file read-only even for the user who created it.
        if (::chmod(path.c_str(), 0444) != 0) return false;
        std::string error;
        if (WriteTextFileAtomic(path, "new", &error)) return false;
        // The error must carry the system's own text for a permission denial.
        if (error.find(std::strerror(EACCES)) == std::string::npos) return false;
        TFileReplacement r;
        // Begin alone must also refuse, before anything is written.
        if (r.Begin(path, &error)) return false;
        // A writable one in the same folder is replaced, so the folder is not the reason.
        const std::string other = path + ".other";
        // A sibling file in the same folder can be written, which shows the refusal comes from the
        // file's own mode.
        if (!WriteTextFileAtomic(other, "x", &error)) return false;
        std::ifstream in(path, std::ios::binary);
        const std::string left((std::istreambuf_iterator<char>(in)), {});
        return left == "protected";
    });
    EXPECT_TRUE(asExpected);
    // Only the two real files remain, with no temporary file left by the refused attempts.
    EXPECT_THAT(FolderEntries(dir.path()), ElementsAre("results.csv", "results.csv.other"));
}

// A new file gets the mode the umask gives; a replaced file keeps its mode, and its group where
// the process may set it (root may: the file's owner and group are kept).
TEST(FileReplacement, NewFilesFollowTheUmaskReplacedFilesKeepTheirMode) {
    ScratchDir dir;
    struct Case {
        mode_t umask;
        mode_t want;
    } cases[] = {{022, 0644}, {027, 0640}, {002, 0664}, {0, 0666}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.umask);
        // The umask is process-wide, so it is restored before any assertion can end the loop
        // early.
        const mode_t old = ::umask(c.umask);
        const std::string path = dir.file("new" + std::to_string(c.umask));
        std::string error;
        TFileReplacement r;
        const bool begun = r.Begin(path, &error);
        // Begin followed at once by Commit creates an empty file with the default mode.
        const bool committed = begun && r.Commit(&error);
        ::umask(old);
        ASSERT_TRUE(committed) << error;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.want);
    }
    const std::string kept = dir.file("kept.png");
    Spit(kept, "old");
    ::chmod(kept.c_str(), 0664);
    const bool root = ::geteuid() == 0;
    if (root) {
        // As root, the file is given to nobody, so a replacement created by root would show a
        // different owner.
        ASSERT_EQ(::chown(kept.c_str(), testutil::kNobodyUid, testutil::kNobodyGid), 0);
    }
    // Umask 077 would give a new file 0600, so 0664 afterwards shows the mode was copied from the
    // old file.
    const mode_t old = ::umask(077);
    std::string error;
    const bool ok = WriteTextFileAtomic(kept, "new", &error);
    ::umask(old);
    ASSERT_TRUE(ok) << error;
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    if (root) {
        EXPECT_EQ(st.st_uid, testutil::kNobodyUid);
        EXPECT_EQ(st.st_gid, testutil::kNobodyGid);
    }
    EXPECT_EQ(Slurp(kept), "new");
}

// A write that breaks off half-way (here: the file-size limit) leaves the old file as it was.
TEST(WriteTextFileAtomic, AFailedWriteLeavesTheOldFileWhole) {
    ScratchDir dir;
    const std::string path = dir.file("Default.gft");
    const std::string good = "[Chart]\nTitle=good\n";
    Spit(path, good);

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action: the writer must ignore the signal itself, or this process ends here.
    auto oldHandler = std::signal(SIGXFSZ, SIG_DFL);
    rlimit small = saved;
    // With a file-size limit of 4096 bytes, the 100000-byte write has to break off partway.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool ok = WriteTextFileAtomic(path, std::string(100000, 'x'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    // The error names the target path, and the original content and a lone entry in the folder
    // show that the partial temporary file was removed.
    EXPECT_THAT(error, HasSubstr(path));
    EXPECT_EQ(Slurp(path), good);
    EXPECT_THAT(FolderEntries(dir.path()), ElementsAre("Default.gft"));
}

}  // namespace
}  // namespace curvalon
