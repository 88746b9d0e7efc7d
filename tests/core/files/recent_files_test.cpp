/*
 * Checks the recent-files list. MoveToTop reorders entries, removes duplicates and caps the list
 * at twenty. Remove and Assign keep the list within bounds. Entries become display names and
 * numbered menu captions, and menu positions map back to entry indices. The list is read from and
 * written to an ini section. ChooseRecentEntry asks about an entry whose file is gone. Every case
 * builds a fresh list, mostly through DataList, so no state carries from one case to the next. The
 * last test installs a ScriptedPrompter through ScopedPrompter, so each question is answered from
 * a script and recorded.
 */
#include "files/RecentFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/support/SupportTestUtil.h"
#include "files/IniFile.h"
#include "files/IniTexts.h"
#include "support/Prompter.h"

namespace curvalon {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testutil::ScratchDir;
using testutil::Spit;
using Names = std::vector<std::string>;

// Builds full paths under /d in rising order, both ends included; Numbered(1, 3) gives three names
// and Numbered(1, 20) gives a full list.
Names Numbered(int from, int to) {  // "f<from>.csv" .. "f<to>.csv"
    Names out;
    for (int i = from; i <= to; ++i) out.push_back("/d/f" + std::to_string(i) + ".csv");
    return out;
}

// Wraps Assign so a case can start from any contents; Assign also caps the list, as
// RemoveAndAssign shows with 25 names in and 20 kept.
TRecentList DataList(Names entries) {
    TRecentList list(rkDataFile);
    list.Assign(std::move(entries));
    return list;
}

TEST(RecentList, MoveToTop) {
    // twenty is a full list. newOnTwenty is the expected result when a new name is pushed onto it:
    // new at the top and f20 gone. lastOnTop is the result when f20 itself moves up, so nothing is
    // dropped.
    Names twenty = Numbered(1, 20);
    Names newOnTwenty = Numbered(1, 19);
    newOnTwenty.insert(newOnTwenty.begin(), "/d/new.csv");
    Names lastOnTop = Numbered(1, 19);
    lastOnTop.insert(lastOnTop.begin(), "/d/f20.csv");

    struct Case {
        const char* what;
        Names before;
        std::string name;
        Names after;
        bool changed;
    };
    const Case cases[] = {
        {"already at the top: nothing, the menu is not rebuilt", {"a", "b", "c"}, "a",
         {"a", "b", "c"}, false},
        {"third moves up, the first two move down by one", {"a", "b", "c", "d"}, "c",
         {"c", "a", "b", "d"}, true},
        {"into an empty list", {}, "a", {"a"}, true},
        {"new name on a short list", {"a", "b"}, "n", {"n", "a", "b"}, true},
        {"every copy of the name goes", {"b", "a", "c", "a"}, "a", {"a", "b", "c"}, true},
        {"names compare exactly", {"a.csv"}, "A.csv", {"A.csv", "a.csv"}, true},
        {"a sheet is a different source", {"/d/b.xlsx/Sheet:S1"}, "/d/b.xlsx/Sheet:S2",
         {"/d/b.xlsx/Sheet:S2", "/d/b.xlsx/Sheet:S1"}, true},
        {"twenty and a new one: the oldest falls off", twenty, "/d/new.csv", newOnTwenty, true},
        {"twenty and the last one again: nothing falls off", twenty, "/d/f20.csv", lastOnTop,
         true},
        {"an empty name is never listed", {"a"}, "", {"a"}, false},
    };
    // Each case checks three things: the return value (false when the list is left as it was), the
    // resulting order, and that the kMaxEntries cap still holds after the move.
    for (const Case& c : cases) {
        TRecentList list = DataList(c.before);
        EXPECT_EQ(list.MoveToTop(c.name), c.changed) << c.what;
        EXPECT_EQ(list.Entries(), c.after) << c.what;
        EXPECT_LE(list.Count(), TRecentList::kMaxEntries) << c.what;
    }
}

TEST(RecentList, RemoveAndAssign) {
    TRecentList list = DataList({"a", "b", "c"});
    // Remove takes an index, and index 1 drops b. That leaves two entries, so index 2 is past the
    // end and Remove returns false without touching the list.
    EXPECT_TRUE(list.Remove(1));
    EXPECT_THAT(list.Entries(), ElementsAre("a", "c"));
    EXPECT_FALSE(list.Remove(2));
    EXPECT_THAT(list.Entries(), ElementsAre("a", "c"));

    // Assigning 25 names keeps only the first 20, in their given order.
    list.Assign(Numbered(1, 25));
    EXPECT_EQ(list.Entries(), Numbered(1, 20));
}

TEST(RecentList, DisplayNamesAndMenuCaptions) {
    struct Case {
        TRecentKind kind;
        const char* entry;
        const char* display;
    };
    // Data entries show the last path component of the file part plus any /Sheet: or /Burst: tag,
    // even when the sheet name itself holds a slash or the path uses backslashes. Settings entries
    // show only the text after the last slash, so a tag-like part is not treated specially.
    const Case cases[] = {
        {rkDataFile, "/home/user/data/growth.csv", "growth.csv"},
        {rkDataFile, "/home/user/book.xlsx/Sheet:Sheet1", "book.xlsx/Sheet:Sheet1"},
        {rkDataFile, "/home/user/book.xlsx/Sheet:a/b", "book.xlsx/Sheet:a/b"},
        {rkDataFile, "C:\\実験\\run.sdf/Burst:3", "run.sdf/Burst:3"},
        {rkDataFile, "plain.tsd/Burst:12", "plain.tsd/Burst:12"},
        {rkParaFile, "/home/user/settings/fit 1.crft", "fit 1.crft"},
        {rkParaFile, "/home/user/book.xlsx/Sheet:x.crft", "Sheet:x.crft"},
    };
    for (const Case& c : cases) {
        TRecentList list(c.kind);
        list.Assign({c.entry});
        EXPECT_EQ(list.DisplayName(0), c.display) << c.entry;
    }

    // A non-empty list gets the separator as its first caption.
    EXPECT_THAT(TRecentList(rkDataFile).MenuCaptions(), IsEmpty()) << "no separator either";
    const TRecentList data =
        DataList({"/d/growth.csv", "/d/book.xlsx/Sheet:S1", "/d/R&D.csv"});
    // Captions number entries from &0 and double each ampersand in the display name, so R&D.csv
    // becomes R&&D.csv and the ampersand shows literally instead of marking a shortcut.
    EXPECT_THAT(data.MenuCaptions(),
                ElementsAre(ini_text::kMenuSeparator, "&0:growth.csv", "&1:book.xlsx/Sheet:S1",
                            "&2:R&&D.csv"));
    // With twenty entries the last caption is &19, a two-digit number.
    EXPECT_EQ(DataList(Numbered(1, 20)).MenuCaptions().back(), "&19:f20.csv");
}

TEST(RecentList, MenuPositionsMapToEntries) {
    // Position maps to index as pos minus fixed minus one, because the separator sits right after
    // the fixed items. With fixed 4, positions 0 to 4 give nothing, 5 gives entry 0, 7 gives entry
    // 2, and 8 is past the three entries.
    const TRecentList list = DataList({"a", "b", "c"});
    const std::size_t fixed = 4;  // the data submenu's own items
    for (std::size_t pos = 0; pos <= fixed; ++pos)
        EXPECT_EQ(list.IndexOfMenuItem(pos, fixed), std::nullopt) << pos;
    EXPECT_EQ(list.IndexOfMenuItem(5, fixed), 0u);
    EXPECT_EQ(list.IndexOfMenuItem(7, fixed), 2u);
    EXPECT_EQ(list.IndexOfMenuItem(8, fixed), std::nullopt);
    EXPECT_EQ(list.IndexOfMenuItem(2, 1), 0u) << "settings submenu: one fixed item";
}

TEST(RecentList, ReadFromTheIni) {
    struct Case {
        const char* what;
        std::string file;
        Names expected;
    };
    // Twenty-five keys, File 0 to File 24, under a count of 25, to show the count is capped at 20
    // before reading.
    std::string tooMany = "[File]\nNumber of Listed Files=25\n";
    for (int i = 0; i < 25; ++i)
        tooMany += "File " + std::to_string(i) + "=/d/f" + std::to_string(i + 1) + ".csv\n";
    // An empty value ends the reading, so with File 1 empty the later File 2=c is not taken
    // either.
    const Case cases[] = {
        {"count 3 with File 1 empty: one entry",
         "[File]\nNumber of Listed Files=3\nFile 0=a\nFile 1=\nFile 2=c\n", {"a"}},
        {"entries beyond the count are not read",
         "[File]\nNumber of Listed Files=1\nFile 0=a\nFile 1=b\n", {"a"}},
        {"fewer entries than the count", "[File]\nNumber of Listed Files=4\nFile 0=a\nFile 1=b\n",
         {"a", "b"}},
        {"a count above 20 is cut to 20", tooMany, Numbered(1, 20)},
        {"a negative count", "[File]\nNumber of Listed Files=-1\nFile 0=a\n", {}},
        {"a malformed count", "[File]\nNumber of Listed Files=two\nFile 0=a\n", {}},
        {"no count", "[File]\nFile 0=a\n", {}},
        {"key names in any case", "[file]\nnumber of listed files=1\nFILE 0=/d/x.xlsx/Sheet:S\n",
         {"/d/x.xlsx/Sheet:S"}},
    };
    for (const Case& c : cases) {
        TIniFile ini;
        ASSERT_TRUE(ini.LoadFromText(c.file));
        // Each read starts from a list holding stale. The expectations therefore show that
        // ReadFrom replaces the contents rather than merging, and leaves the list empty when the
        // count is missing, negative or malformed.
        TRecentList list = DataList({"stale"});
        list.ReadFrom(ini, "File", "Number of Listed Files", "File ");
        EXPECT_EQ(list.Entries(), c.expected) << c.what;
    }
}

TEST(RecentList, WrittenAndReadBack) {
    TIniFile ini;
    // The section starts with three keys. Writing two entries rewrites the count and File 0 to
    // File 1 but leaves File 2=z in place, so only the count can bound what is read back.
    ASSERT_TRUE(ini.LoadFromText("[File]\nNumber of Listed Files=3\nFile 0=x\nFile 1=y\nFile 2=z\n"));
    const TRecentList list = DataList({"/データ/b.xlsx/Sheet:シート1", "/d/a.csv"});
    list.WriteTo(ini, "File", "Number of Listed Files", "File ");
    EXPECT_EQ(ini.Text(),
              "[File]\nNumber of Listed Files=2\nFile 0=/データ/b.xlsx/Sheet:シート1\n"
              "File 1=/d/a.csv\nFile 2=z\n");
    TRecentList back(rkDataFile);
    back.ReadFrom(ini, "File", "Number of Listed Files", "File ");
    EXPECT_EQ(back.Entries(), list.Entries()) << "the stale third key is not read";
}

TEST(RecentList, ChoosingAnEntryWhoseFileIsGone) {
    // book and csv exist on disk, while gone is only a path.
    ScratchDir dir;
    const std::string book = dir.file("book.xlsx");
    const std::string csv = dir.file("a.csv");
    Spit(book, "x");
    Spit(csv, "1,2\n");
    const std::string gone = dir.file("gone.csv");

    struct Case {
        const char* what;
        std::size_t index;
        bool answer;
        TRecentChoice choice;
        bool asked;
        Names after;
    };
    // The workbook entry carries a /Sheet: tag, so the existence check has to look at the file
    // part before the tag.
    const Names entries = {book + "/Sheet:Sheet1", gone, csv};
    const Case cases[] = {
        {"a workbook's file part exists", 0, false, TRecentChoice::rcOpen, false, entries},
        {"a plain file exists", 2, false, TRecentChoice::rcOpen, false, entries},
        {"gone, Yes: removed and the rest move up", 1, true, TRecentChoice::rcRemoved, true,
         {book + "/Sheet:Sheet1", csv}},
        {"gone, No: the dead entry stays", 1, false, TRecentChoice::rcKept, true, entries},
        {"no such entry", 3, true, TRecentChoice::rcKept, false, entries},
    };
    // Each case gets a fresh list and a prompter with one scripted answer. Cases that must not ask
    // check that nothing was shown, so their answer goes unused.
    for (const Case& c : cases) {
        TRecentList list = DataList(entries);
        ScriptedPrompter p;
        p.answers.push_back(c.answer);
        ScopedPrompter scope(p);
        EXPECT_EQ(ChooseRecentEntry(list, c.index), c.choice) << c.what;
        EXPECT_EQ(list.Entries(), c.after) << c.what;
        if (c.asked) {
            ASSERT_EQ(p.shown.size(), 1u) << c.what;
            EXPECT_TRUE(p.shown[0].isQuestion);
            EXPECT_EQ(p.shown[0].text, ini_text::kRemoveMissingEntry);
        } else {
            EXPECT_THAT(p.shown, IsEmpty()) << c.what;
        }
    }

    // For settings entries, a missing file and a folder both lead to the question. The prompter
    // has no scripted answers and defaultAnswer false, so both calls end in rcKept after one
    // question each.
    TRecentList para(rkParaFile);
    para.Assign({dir.file("gone.crft"), dir.path().string()});
    ScriptedPrompter p;
    p.defaultAnswer = false;
    ScopedPrompter scope(p);
    EXPECT_EQ(ChooseRecentEntry(para, 0), TRecentChoice::rcKept);
    EXPECT_EQ(ChooseRecentEntry(para, 1), TRecentChoice::rcKept) << "a folder is not a file";
    EXPECT_EQ(p.shown.size(), 2u);
}

}  // namespace
}  // namespace curvalon
