/*
 * Exercises TIniFile, the INI reader and writer the program's settings files go through. Text
 * comes in through LoadFromText or Load and is kept as lines; reads find the first copy of a
 * section and the first copy of a key in it, with names compared without regard to case and
 * blanks, while writes edit those lines in place and leave comments, spacing and unknown keys
 * alone. UpdateFile writes the lines back to the path given to Load, through a temporary file, so
 * a failed write keeps the previous file. Files that are too large, have over-long lines, hold NUL
 * bytes or cannot be read are refused and never overwritten, and large files are indexed without
 * changing any answer.
 */
#include "files/IniFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "core/support/SupportTestUtil.h"
#include "files/IniTexts.h"

namespace curvalon {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testutil::ScratchDir;
using testutil::Slurp;
using testutil::Spit;
using testutil::ToCp932;

namespace fs = std::filesystem;

// When the text is refused, the test fails with the parser's message, but the object is still
// returned so that the checks after it run.
TIniFile FromText(std::string_view text) {
    TIniFile ini;
    std::string error;
    EXPECT_TRUE(ini.LoadFromText(text, &error)) << error;
    return ini;
}

// A file as people and older versions leave it: comments, blank lines, odd spacing, a stray
// line, keys before the first section, duplicates.
const char* const kHandMade =
    "; kept by the program\n"
    "Orphan=before any section\n"
    "\n"
    "[Main Form]\n"
    "Width=1000\n"
    "  Height  =  700  \n"
    "; a comment inside\n"
    "not a key line\n"
    "Empty=\n"
    "Quoted=\"a b\"\n"
    "Formula=C0+C1*EXP(-C2*X1)\n"
    "Width=999\n"
    "\n"
    "[File]\n"
    "Source File=/home/user/データ/実験 1.csv\n"
    "\n"
    "[main form]\n"
    "Width=1\n"
    "Panel width=400\n";

// The first copy wins at both levels: Width reads 1000 and not 999, and the second "[main form]"
// section, with its Width=1 and Panel width, is never consulted. Keys above the first header
// cannot be reached, not even through an empty section name.
TEST(IniRead, FindsKeysByNameWhateverTheCaseAndFallsBackToTheDefault) {
    const TIniFile ini = FromText(kHandMade);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
        const char* what;
    };
    const Case cases[] = {
        {"Main Form", "Width", "1000", "plain key; the first of two copies"},
        {"MAIN FORM", "width", "1000", "names compare without regard to case"},
        {" Main Form ", " Width ", "1000", "blanks around names ignored"},
        {"Main Form", "Height", "700", "blanks around key and value dropped"},
        {"Main Form", "Empty", "", "present with an empty value is not missing"},
        {"Main Form", "Quoted", "\"a b\"", "quotes are part of the value"},
        {"Main Form", "Formula", "C0+C1*EXP(-C2*X1)", "value with operators"},
        {"Main Form", "Panel width", "<default>", "key only in a later copy of the section"},
        {"Main Form", "; a comment inside", "<default>", "comment is no key"},
        {"Main Form", "not a key line", "<default>", "line without '=' is no key"},
        {"Main Form", "Missing", "<default>", "missing key"},
        {"No Such", "Width", "<default>", "missing section"},
        {"File", "Source File", "/home/user/データ/実験 1.csv", "Japanese path"},
        {"", "Orphan", "<default>", "keys before the first section belong nowhere"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected) << c.what;
}

TEST(IniRead, CrLfAndLoneCrFilesReadLikeLfFiles) {
    for (const char* eol : {"\r\n", "\r", "\n"}) {
        // The value "1 " loses its trailing blank, and with lone CR endings no CR is left at the
        // end of "two".
        const std::string text = std::string("[A]") + eol + "x = 1 " + eol + "y=two" + eol;
        const TIniFile ini = FromText(text);
        EXPECT_EQ(ini.ReadString("A", "x", "?"), "1");
        EXPECT_EQ(ini.ReadString("A", "y", "?"), "two") << "no CR left on the value";
    }
}

// ---- writing -------------------------------------------------------------------------------

TEST(IniWrite, ReplacesInPlaceAppendsNewKeysToTheirSectionAndNewSectionsAtTheEnd) {
    TIniFile ini = FromText(kHandMade);
    // The key keeps its spelling "Height" and its leading blanks, while the new value replaces the
    // old one together with its trailing blanks.
    ini.WriteString("main form", "HEIGHT", "720");       // replaced where it stands
    ini.WriteString("Main Form", "Width", "1000");       // same value: line untouched
    // A new key goes after the last key line of the first copy of the section, here after
    // "Width=999" and before the blank line, not into the later "[main form]".
    ini.WriteString("Main Form", "Top", "5");            // new key of an existing section
    ini.WriteString("File", "Source File", "/tmp/a.csv");
    // A new section is added at the end of the text, with a blank line before its header.
    ini.WriteString("Model", "Model No.", "3");          // new section
    ini.WriteString("Model", "Number of Parameters", "2");

    EXPECT_EQ(ini.Text(),
              "; kept by the program\n"
              "Orphan=before any section\n"
              "\n"
              "[Main Form]\n"
              "Width=1000\n"
              "  Height  =  720\n"
              "; a comment inside\n"
              "not a key line\n"
              "Empty=\n"
              "Quoted=\"a b\"\n"
              "Formula=C0+C1*EXP(-C2*X1)\n"
              "Width=999\n"
              "Top=5\n"
              "\n"
              "[File]\n"
              "Source File=/tmp/a.csv\n"
              "\n"
              "[main form]\n"
              "Width=1\n"
              "Panel width=400\n"
              "\n"
              "[Model]\n"
              "Model No.=3\n"
              "Number of Parameters=2\n");
}

TEST(IniWrite, StartsAFileFromNothingInWriteOrder) {
    TIniFile ini;
    ini.WriteInteger("Main Form", "Width", 1000);
    ini.WriteInteger("Main Form", "Height", 700);
    ini.WriteString("File", "Source File", "");
    // Panel width joins its existing section after Height instead of going to the end, and
    // sections written from nothing are separated by one blank line.
    ini.WriteInteger("Main Form", "Panel width", 400);
    EXPECT_EQ(ini.Text(),
              "[Main Form]\nWidth=1000\nHeight=700\nPanel width=400\n\n[File]\nSource File=\n");
}

TEST(IniWrite, KeepsTheLineEndsOfTheFileItWasReadFrom) {
    TIniFile crlf = FromText("[A]\r\nx=1\r\n");
    // Every added line, the blank line before a new section included, takes the CR LF ending of
    // the text that was read.
    crlf.WriteString("A", "y", "2");
    crlf.WriteString("B", "z", "3");
    EXPECT_EQ(crlf.Text(), "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
}

TEST(IniWrite, AValueStaysOneLineAndBadNamesAreRefused) {
    TIniFile ini;
    // Each line break becomes one space, with CR LF counted as a single break, so the value stays
    // on one line and cannot start a new key or section.
    ini.WriteString("Memo", "line #1", "first\r\nsecond\nthird\rfourth");
    EXPECT_EQ(ini.ReadString("Memo", "line #1", "?"), "first second third fourth");
    EXPECT_THAT(ini.ReadSections(), ElementsAre("Memo"));

    // Values that look like file syntax are plain values.
    ini.WriteString("Memo", "line #2", "[Main Form]");
    ini.WriteString("Memo", "line #3", "; a=b");
    EXPECT_EQ(ini.ReadString("Memo", "line #2", "?"), "[Main Form]");
    EXPECT_EQ(ini.ReadString("Memo", "line #3", "?"), "; a=b");
    // After a write and a fresh parse, the values that look like a header and a comment are still
    // values of their keys, and no extra section or key appears.
    EXPECT_THAT(FromText(ini.Text()).ReadSection("Memo"),
                ElementsAre("line #1", "line #2", "line #3"));

    // Sections are refused when empty or blank, or when they hold ']' or a line break; keys are
    // refused when empty, when they hold '=' or a CR, or when they start with '[' or ';'. Each of
    // these throws std::invalid_argument.
    for (const char* section : {"", "  ", "a]b", "a\nb"})
        EXPECT_THROW(ini.WriteString(section, "k", "v"), std::invalid_argument) << section;
    for (const char* key : {"", "a=b", "[k", ";k", "a\rb"})
        EXPECT_THROW(ini.WriteString("S", key, "v"), std::invalid_argument) << key;
}

// ---- typed values ----------------------------------------------------------------------------

TEST(IniTypedRead, MalformedNumbersReadAsTheDefault) {
    struct Case {
        const char* value;
        int asInt;      // default -99
        int asBool;     // default true: 1, or the value read
        double asReal;  // default -99.5
    };
    constexpr double kDef = -99.5;
    const double inf = std::numeric_limits<double>::infinity();
    // ReadInteger takes decimal digits with one optional sign and surrounding blanks, within
    // 32-bit range, so "2147483648" falls back to the default. ReadFloat also takes a fraction
    // with '.', an exponent in either case and INF, but not a comma, hex, or a value beyond double
    // range such as 1e999. ReadBool is false only for a value that reads as integer 0, and
    // anything else that is unreadable gives the default.
    const Case cases[] = {
        {"12", 12, 1, 12},
        {" -7 ", -7, 1, -7},
        {"+5", 5, 1, 5},
        {"0", 0, 0, 0},
        {"2", 2, 1, 2},
        {"1.5", -99, 1, 1.5},
        {"12abc", -99, 1, kDef},
        {"", -99, 1, kDef},
        {"abc", -99, 1, kDef},
        {"0x10", -99, 1, kDef},
        {"$10", -99, 1, kDef},
        {"1 000", -99, 1, kDef},
        {"2147483647", 2147483647, 1, 2147483647.0},
        {"-2147483648", -2147483647 - 1, 1, -2147483648.0},
        {"2147483648", -99, 1, 2147483648.0},
        {"1E-5", -99, 1, 1e-5},
        {"1e-5", -99, 1, 1e-5},
        {"-2.5E+3", -99, 1, -2500},
        {".5", -99, 1, 0.5},
        {"1,5", -99, 1, kDef},
        {"1e999", -99, 1, kDef},
        {"INF", -99, 1, inf},
        {"-INF", -99, 1, -inf},
        {"+-1", -99, 1, kDef},
    };
    for (const Case& c : cases) {
        const TIniFile ini = FromText(std::string("[S]\nk=") + c.value + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "k", -99), c.asInt) << '"' << c.value << '"';
        EXPECT_EQ(ini.ReadBool("S", "k", true), c.asBool != 0) << '"' << c.value << '"';
        EXPECT_EQ(ini.ReadFloat("S", "k", kDef), c.asReal) << '"' << c.value << '"';
    }
    // NaN never compares equal to itself, so it is checked with isnan; a TIniFile that was never
    // loaded hands back every default.
    const TIniFile nan = FromText("[S]\nk=NAN\n");
    EXPECT_TRUE(std::isnan(nan.ReadFloat("S", "k", kDef)));
    const TIniFile none;
    EXPECT_EQ(none.ReadInteger("S", "k", 7), 7);
    EXPECT_FALSE(none.ReadBool("S", "k", false));
    EXPECT_EQ(none.ReadFloat("S", "k", 2.5), 2.5);
}

TEST(IniTypedWrite, EveryTypeComesBackThroughAFile) {
    ScratchDir dir;
    const std::string path = dir.file("types.ini");
    struct Real {
        const char* key;
        double value;
        const char* text;  // as written
    };
    // The expected text shows the float format: at most 15 significant digits
    // ("0.333333333333333"), a capital E with no '+' and no leading zeros, exponent form for
    // values below 1e-5 and for large ones like 1E20, while 123456789012345 still fits as plain
    // digits.
    const Real reals[] = {
        {"tenth", 0.1, "0.1"},
        {"third", 1.0 / 3.0, "0.333333333333333"},
        {"negative", -1234.5678, "-1234.5678"},
        {"small", 1.5e-7, "1.5E-7"},
        {"below 1e-5", 9.99999e-6, "9.99999E-6"},
        {"large", 1e20, "1E20"},
        {"fifteen digits", 123456789012345.0, "123456789012345"},
        {"zero", 0.0, "0"},
    };
    const std::vector<std::string> texts = {
        "", "plain", "データファイル.xlsx/Sheet:シート1", "a = b", "\"quoted\"", "C0*EXP(-C1*X1)",
        "tab\tinside",
    };
    {
        TIniFile ini;
        // Loading a path that does not exist yet succeeds and binds the object to that path, so
        // the UpdateFile below has somewhere to write.
        ASSERT_TRUE(ini.Load(path));
        ini.WriteInteger("Int", "positive", 1920);
        ini.WriteInteger("Int", "negative", -2147483647 - 1);
        ini.WriteInteger("Int", "colour", 0x00FF8040);
        ini.WriteBool("Bool", "on", true);
        ini.WriteBool("Bool", "off", false);
        for (const Real& r : reals) ini.WriteFloat("Real", r.key, r.value);
        for (std::size_t i = 0; i < texts.size(); ++i)
            ini.WriteString("Text", "t" + std::to_string(i), texts[i]);
        std::string error;
        ASSERT_TRUE(ini.UpdateFile(&error)) << error;
    }
    TIniFile back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.ReadInteger("Int", "positive", 0), 1920);
    EXPECT_EQ(back.ReadInteger("Int", "negative", 0), -2147483647 - 1);
    EXPECT_EQ(back.ReadInteger("Int", "colour", 0), 0x00FF8040);
    // Booleans are stored as the digits 1 and 0.
    EXPECT_EQ(back.ReadString("Bool", "on", "?"), "1");
    EXPECT_EQ(back.ReadString("Bool", "off", "?"), "0");
    EXPECT_TRUE(back.ReadBool("Bool", "on", false));
    EXPECT_FALSE(back.ReadBool("Bool", "off", true));
    for (const Real& r : reals) {
        EXPECT_EQ(back.ReadString("Real", r.key, "?"), r.text) << r.key;
        // The value read back is compared with the written text converted by stod, not with the
        // original double, because 15 digits cannot hold all the bits of 1/3.
        EXPECT_EQ(back.ReadFloat("Real", r.key, -1), std::stod(r.text)) << r.key;
    }
    // 1e-5 itself comes back as the same double, whatever notation it was written in.
    TIniFile tiny;
    tiny.WriteFloat("Real", "x", 1e-5);
    EXPECT_EQ(FromText(tiny.Text()).ReadFloat("Real", "x", -1), 1e-5);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(back.ReadString("Text", "t" + std::to_string(i), "?"), texts[i]) << texts[i];
}

// ---- sections and keys as lists --------------------------------------------------------------

TEST(IniSections, ListExistsEraseAndDelete) {
    TIniFile ini = FromText(
        "[A]\nx=1\nX=dup\ny=\n; c=3\n\n[B]\nz=1\n\n[a]\nw=1\n[Empty]\n");
    // Each section is listed once under its first spelling, so "[a]" adds no entry; ReadSection
    // lists the keys of the first copy only, "X=dup" once as "x", and skips the commented "; c=3".
    EXPECT_THAT(ini.ReadSections(), ElementsAre("A", "B", "Empty"));
    EXPECT_THAT(ini.ReadSection("a"), ElementsAre("x", "y")) << "first section, each key once";
    EXPECT_THAT(ini.ReadSection("none"), ElementsAre());
    EXPECT_TRUE(ini.SectionExists("empty")) << "a section without keys exists";
    EXPECT_FALSE(ini.SectionExists("C"));
    EXPECT_TRUE(ini.ValueExists("A", "Y")) << "an empty value exists";
    EXPECT_FALSE(ini.ValueExists("A", "c"));
    EXPECT_FALSE(ini.ValueExists("A", "w")) << "keys of the later copy are not read";

    // DeleteKey removes every line of the key in the first copy of the section, "x" and "X" alike.
    ini.DeleteKey("A", "x");
    EXPECT_FALSE(ini.ValueExists("A", "x")) << "every copy goes";
    EXPECT_EQ(ini.ReadString("A", "x", "gone"), "gone");
    ini.DeleteKey("None", "x");  // nothing to do

    // Both copies of the section go, and with each one all of its lines up to the next header,
    // comments and blank lines included, as the remaining text shows.
    ini.EraseSection("a");
    EXPECT_FALSE(ini.SectionExists("A")) << "both copies erased";
    EXPECT_THAT(ini.ReadSections(), ElementsAre("B", "Empty"));
    EXPECT_EQ(ini.Text(), "[B]\nz=1\n\n[Empty]\n");
}

// ---- files -------------------------------------------------------------------------------------

TEST(IniFileOnDisk, ReadsUtf8WithAMarkAndShiftJisAndWritesUtf8) {
    ScratchDir dir;
    const std::string body = "[Memo]\r\nline #1=ここにメモを記入できます。\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"plain.ini", body},
        {"bom.ini", "\xEF\xBB\xBF" + body},
        {"sjis.ini", ToCp932(body)},
    };
    for (const auto& f : files) {
        // The plain, marked and Shift_JIS files read the same, and each one is rewritten as UTF-8
        // without a mark, keeping its CR LF endings, with the new key added at the end of its
        // section.
        const std::string path = dir.file(f.name);
        Spit(path, f.bytes);
        TIniFile ini;
        std::string error;
        ASSERT_TRUE(ini.Load(path, &error)) << f.name << ": " << error;
        EXPECT_TRUE(ini.Exists());
        EXPECT_EQ(ini.ReadString("memo", "LINE #1", "?"), "ここにメモを記入できます。") << f.name;
        ini.WriteInteger("Memo", "Number of lines", 1);
        ASSERT_TRUE(ini.UpdateFile(&error)) << error;
        EXPECT_EQ(Slurp(path), body + "Number of lines=1\r\n") << f.name;
    }
}

TEST(IniFileOnDisk, AMissingFileIsEmptyAndTheFirstUpdateCreatesIt) {
    ScratchDir dir;
    const std::string path = dir.file("new.ini");
    TIniFile ini;
    std::string error;
    // A missing file loads as empty with Exists() false, and the first UpdateFile creates it with
    // LF endings, since there are no line ends to copy.
    ASSERT_TRUE(ini.Load(path, &error)) << error;
    EXPECT_FALSE(ini.Exists());
    EXPECT_THAT(ini.ReadSections(), ElementsAre());
    ini.WriteString("File", "Source File", "a.csv");
    ASSERT_TRUE(ini.UpdateFile(&error)) << error;
    EXPECT_EQ(Slurp(path), "[File]\nSource File=a.csv\n");

    // An object that was never loaded has no path, so UpdateFile fails with kNoFileName.
    TIniFile nameless;
    nameless.WriteString("S", "k", "v");
    EXPECT_FALSE(nameless.UpdateFile(&error));
    EXPECT_EQ(error, ini_text::kNoFileName);
}

// A write that breaks off (here at the file-size limit) leaves the previous file whole, and the
// content in memory is still there for another try.
TEST(IniFileOnDisk, AFailedWriteLeavesThePreviousFileIntact) {
    ScratchDir dir;
    const std::string path = dir.file("curvalon.ini");
    const std::string previous = "[Main Form]\nWidth=1000\n";
    Spit(path, previous);

    TIniFile ini;
    ASSERT_TRUE(ini.Load(path));
    ini.WriteString("Main Form", "Width", "1200");
    // The 100000-byte value pushes the new text well past the 4096-byte limit set below, so the
    // write has to break off partway.
    ini.WriteString("Memo", "line #1", std::string(100000, 'x'));

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action: the writer must ignore the signal itself, or this process ends here.
    auto oldHandler = std::signal(SIGXFSZ, SIG_DFL);
    rlimit small = saved;
    small.rlim_cur = 4096;
    // The limit is restored straight after UpdateFile and before any check, so a failing
    // expectation cannot leave the process unable to write files.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool ok = ini.UpdateFile(&error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_THAT(error, HasSubstr(path));
    EXPECT_EQ(Slurp(path), previous);
    // A count of exactly one entry shows the temporary file was removed after the failed write.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file left behind";

    // The edits are still in memory, and with the limit lifted the same object writes them out.
    ASSERT_TRUE(ini.UpdateFile(&error)) << error;
    TIniFile back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.ReadInteger("Main Form", "Width", 0), 1200);
}

// ---- files the facility will not take ------------------------------------------------------

TEST(IniHostile, OversizedLongLinedBinaryAndUnreadableFilesAreRefusedAndNeverOverwritten) {
    ScratchDir dir;
    // A fixed seed makes the bytes the same on every run; byte 100 is forced to NUL because a NUL
    // byte is what marks the content as not text, unlike BinaryBytesWithoutNulLoadAsStrayLines
    // below.
    std::mt19937 rng(12345);
    std::string binary(4096, '\0');
    for (char& c : binary) c = static_cast<char>(rng() & 0xFF);
    binary[100] = '\0';

    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* message;
    };
    const Case cases[] = {
        {"huge.ini",
         [](const std::string& p) {
             Spit(p, "[A]\nx=1\n");
             // One byte over kMaxFileBytes is enough for the size check to refuse the file.
             fs::resize_file(p, TIniFile::kMaxFileBytes + 1);  // sparse: costs no disk
         },
         ini_text::kTooLarge},
        {"longline.ini",
         [](const std::string& p) {
             // The "x=" prefix takes the line past kMaxLineBytes.
             Spit(p, "[A]\nx=" + std::string(TIniFile::kMaxLineBytes, 'a') + "\n");
         },
         ini_text::kLineTooLong},
        {"binary.ini", [&](const std::string& p) { Spit(p, binary); }, ini_text::kNotText},
        {"folder.ini", [](const std::string& p) { fs::create_directory(p); },
         ini_text::kCannotRead},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        c.make(path);
        // The size is taken before loading so that the refused write can be shown to leave the
        // file as it was; a directory has no size to compare, which is why that check is skipped
        // for folder.ini.
        const auto sizeBefore = fs::is_regular_file(path) ? fs::file_size(path) : 0;

        TIniFile ini;
        std::string error;
        EXPECT_FALSE(ini.Load(path, &error)) << c.name;
        EXPECT_THAT(error, StartsWith(c.message)) << c.name;
        EXPECT_THAT(error, HasSubstr(path)) << c.name;
        EXPECT_THAT(ini.ReadSections(), ElementsAre()) << c.name;

        // The write itself succeeds in memory, but UpdateFile will not replace a file it refused
        // to read.
        ini.WriteString("A", "x", "2");
        EXPECT_FALSE(ini.UpdateFile(&error)) << c.name;
        EXPECT_THAT(error, StartsWith(ini_text::kNotOverwritten)) << c.name;
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(fs::file_size(path), sizeBefore) << c.name;
        }
    }
}

TEST(IniHostile, ADeviceThatNeverEndsIsCutOffAtTheLimit) {
    TIniFile ini;
    std::string error;
    // Reading stops once the size limit is reached, so a source with no end is reported as too
    // large instead of being read forever.
    EXPECT_FALSE(ini.Load("/dev/zero", &error));
    EXPECT_THAT(error, StartsWith(ini_text::kTooLarge));
}

TEST(IniHostile, BinaryBytesWithoutNulLoadAsStrayLines) {
    std::mt19937 rng(777);
    std::string bytes(65536, 'x');
    // Bytes 1 to 255 with no NUL are accepted: lines that are neither headers nor keys stay as
    // stray lines, and a key written later is found after a fresh parse.
    for (char& c : bytes) c = static_cast<char>(1 + rng() % 255);
    TIniFile ini;
    std::string error;
    ASSERT_TRUE(ini.LoadFromText(bytes, &error)) << error;
    ini.WriteString("Main Form", "Width", "1000");
    const TIniFile back = FromText(ini.Text());
    EXPECT_EQ(back.ReadInteger("Main Form", "Width", 0), 1000);
}

// Nothing here may be quadratic in the size of a section.
TEST(IniHostile, ASectionWithAMillionKeys) {
    constexpr int kKeys = 1000000;
    std::string text = "[Big]\n";
    // About 12 bytes per key line is reserved, and the size is checked below the limit so that the
    // file is not refused for its size.
    text.reserve(12 * kKeys);
    for (int i = 0; i < kKeys; ++i) text += "K" + std::to_string(i) + "=" + std::to_string(i % 10) + "\n";
    text += "\n[After]\nx=1\n";
    ASSERT_LT(text.size(), TIniFile::kMaxFileBytes);

    ScratchDir dir;
    const std::string path = dir.file("big.ini");
    Spit(path, text);
    TIniFile ini;
    std::string error;
    ASSERT_TRUE(ini.Load(path, &error)) << error;
    EXPECT_EQ(ini.ReadString("big", "k999999", "?"), "9");
    EXPECT_EQ(ini.ReadSection("Big").size(), static_cast<std::size_t>(kKeys));
    ini.WriteString("Big", "K500000", "changed");
    ini.WriteString("Big", "New", "appended");
    ASSERT_TRUE(ini.UpdateFile(&error)) << error;

    TIniFile back;
    ASSERT_TRUE(back.Load(path, &error)) << error;
    EXPECT_EQ(back.ReadString("Big", "K500000", "?"), "changed");
    EXPECT_EQ(back.ReadString("Big", "New", "?"), "appended");
    EXPECT_EQ(back.ReadString("After", "x", "?"), "1");
    // K500000 is changed in place, and New goes after the last key of Big and before the blank
    // line that comes ahead of [After].
    EXPECT_THAT(Slurp(path), HasSubstr("K999999=9\nNew=appended\n\n[After]\n"));
}

// Sections and keys are found through an index once a file or a section is large, by a scan
// while it is small: both must give the same answers, before and after edits. The same file is
// read as it is and with filler keys in every section and filler sections between its own.
TEST(IniIndexed, LargeSectionsAndFilesAnswerLikeSmallOnes) {
    // Filler keys come before Main's own keys, and filler sections sit between Main, Other and the
    // later copy of Main. The empty header "[]" makes a real section with an empty name, so
    // "nameless" is found with section "", while "Orphan" above every header is not.
    auto build = [](int fillKeys, int fillSections) {
        auto fill = [&](const std::string& tag) {
            std::string t;
            for (int i = 0; i < fillKeys; ++i) t += "fill " + tag + std::to_string(i) + "=" + std::to_string(i) + "\n";
            return t;
        };
        auto sections = [&](const std::string& tag) {
            std::string t;
            for (int i = 0; i < fillSections; ++i) t += "[filler " + tag + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
            return t;
        };
        return "Orphan=1\n[Main]\n" + fill("a") + "Width=1000\nwidth=dup\n  Height = 700 \n; Comment=no\nEmpty=\n\n" + sections("x") +
               "[Other]\nKey=other\n" + fill("b") + sections("y") + "[MAIN]\nWidth=later copy\nOnlyLater=1\n" + fill("c") + "[]\nnameless=1\n";
    };
    struct Lookup {
        const char* section;
        const char* key;
        const char* expected;  // "?" for missing
    };
    const Lookup read[] = {
        {"Main", "Width", "1000"},       {"main", "WIDTH", "1000"},      {" Main ", " width ", "1000"},
        {"Main", "Height", "700"},       {"Main", "Empty", ""},          {"Main", "; Comment", "?"},
        {"Main", "OnlyLater", "?"},      {"Other", "key", "other"},      {"Nope", "Width", "?"},
        {"Main", "Missing", "?"},        {"", "Orphan", "?"},            {"", "nameless", "1"},
    };
    // Edits, then what reads afterwards.
    const Lookup afterEdits[] = {
        {"Main", "Width", "?"},          {"Main", "Height", "720"},      {"Main", "New", "n"},
        {"Main", "OnlyLater", "?"},      {"Other", "Key", "?"},          {"Other", "After", "a"},
        {"Added", "Key", "k"},           {"ADDED", "key", "k"},          {"", "nameless", "1"},
    };
    std::string smallText;
    // The 0/0 build comes first, and smallText is set from it before the larger builds compare
    // against it. With 40 keys and 20000 sections, the sections and keys grow large.
    for (const auto& [keys, sections] : {std::pair{0, 0}, std::pair{40, 3}, std::pair{40, 20000}}) {
        SCOPED_TRACE(std::to_string(keys) + " filler keys, " + std::to_string(sections) + " filler sections");
        TIniFile ini = FromText(build(keys, sections));
        for (const Lookup& l : read) EXPECT_EQ(ini.ReadString(l.section, l.key, "?"), l.expected) << l.section << "/" << l.key;
        EXPECT_TRUE(ini.ValueExists("MAIN", "empty"));
        EXPECT_FALSE(ini.ValueExists("Main", "OnlyLater"));
        EXPECT_EQ(ini.ReadSection("Main").back(), "Empty") << "each key once, first spelling";
        // Three of Main's own keys are counted on top of the fillers: Width, counted once despite
        // "width=dup", Height and Empty; the commented line is not a key.
        EXPECT_EQ(ini.ReadSection("Main").size(), static_cast<std::size_t>(keys) + 3);

        ini.DeleteKey("main", "WIDTH");  // both copies in the first section, none of the later one
        ini.WriteString("Main", "height", "720");
        ini.WriteString("Main", "New", "n");
        ini.EraseSection("other");
        ini.WriteString("Other", "After", "a");  // a new section at the end
        ini.WriteString("Added", "Key", "k");
        // Written a second time under another spelling, the key finds the line just added, so only
        // one Key line exists.
        ini.WriteString("added", "KEY", "k");    // the same key again: no second line
        for (const Lookup& l : afterEdits) EXPECT_EQ(ini.ReadString(l.section, l.key, "?"), l.expected) << l.section << "/" << l.key;
        const TIniFile copy = ini;  // a copy answers from its own lines
        EXPECT_EQ(copy.ReadString("Main", "New", "?"), "n");
        EXPECT_EQ(copy.ReadString("main", "later", "?"), "?");

        // The text is the same whether the lookups went through an index or not.
        std::string text = ini.Text();
        if (keys == 0) smallText = text;
        else {
            // Filler sections are dropped up to the next header that is not a filler, and "fill "
            // key lines are dropped too; what is left must equal the text from the run without
            // filler, line for line.
            std::string stripped;
            std::size_t at = 0;
            bool skipSection = false;
            while (at < text.size()) {
                const std::size_t nl = text.find('\n', at);
                const std::string line = text.substr(at, nl - at);
                at = nl + 1;
                if (line.rfind("[filler ", 0) == 0) skipSection = true;
                else if (line.rfind("[", 0) == 0) skipSection = false;
                if (!skipSection && line.rfind("fill ", 0) != 0) stripped += line + "\n";
            }
            EXPECT_EQ(stripped, smallText);
        }
    }
}

// A settings-sized file of half a million sections and a section of 200000 keys, every lookup
// made in it; the first copy of a section and of a key is the one read, as in a small file.
TEST(IniIndexed, HalfAMillionSections) {
    std::string text = "[First]\nkey=first\n";
    // The lookups use "s" and "K" against the "S" and "k" written here, so the index has to ignore
    // case as well.
    for (int i = 0; i < 500000; ++i) text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    text += "[first]\nkey=later copy\n[Keys]\n";
    for (int i = 0; i < 200000; ++i) text += "Key " + std::to_string(i) + "=" + std::to_string(i) + "\n";
    // A later copy of "Key 7": if it were read, "later copy" would give -1 in place of 7 and spoil
    // the second sum.
    text += "KEY 7=later copy\n";
    ASSERT_LT(text.size(), TIniFile::kMaxFileBytes);
    const TIniFile ini = FromText(text);
    long long sum = 0;
    for (int i = 0; i < 500000; ++i) sum += ini.ReadInteger("s" + std::to_string(i), "K", -1);
    // Each of sections S0 to S499999 holds its own number, so the sum of 0 through 499999 shows
    // every lookup found its section; a miss gives -1 and changes the total.
    EXPECT_EQ(sum, 499999LL * 500000 / 2);
    sum = 0;
    for (int i = 0; i < 200000; ++i) sum += ini.ReadInteger("keys", "key " + std::to_string(i), -1);
    EXPECT_EQ(sum, 199999LL * 200000 / 2);
    EXPECT_EQ(ini.ReadString("FIRST", "key", "?"), "first");
    // 500002 counts First, the 500000 S sections and Keys; the later "[first]" is not counted
    // again.
    EXPECT_EQ(ini.ReadSections().size(), 500002u);
    EXPECT_EQ(ini.ReadSection("Keys").size(), 200000u);
}

}  // namespace
}  // namespace curvalon
