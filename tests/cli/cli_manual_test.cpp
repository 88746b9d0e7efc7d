// The usage curvalon-cli prints, its manual page and its bash completion name the same commands
// and options, and every option named is one the program takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

#include "CliRunner.h"
#include "support/Version.h"

namespace {

using clitest::readAll;
using clitest::RunCli;

// Two folders above the test data is taken as the source tree; the manual pages and completion
// scripts are read from its packaging folder.
const std::string kSource = std::string(CURVALON_TEST_DATA) + "/../..";

// Gathers the text of the given capture group of every match, with group 0 being the whole match;
// as a set, repeats and order drop out, so two documents compare equal when they name the same
// things.
std::set<std::string> Matches(const std::string& text, const std::regex& re, int group = 0) {
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        out.insert((*it)[group].str());
    return out;
}

// The page with roff's escaped hyphens "\-" made plain.
std::string ManualText() {
    std::string page = readAll(kSource + "/packaging/man/curvalon-cli.1");
    std::string plain;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // Only the backslash is skipped; the hyphen after it is copied on the next pass, so
        // "\-\-json" becomes "--json".
        if (page[i] == '\\' && i + 1 < page.size() && page[i + 1] == '-') continue;
        plain += page[i];
    }
    return plain;
}

// Long options of two or more letters that end in a letter, or a one-letter option such as "--m"
// through the second branch, whose \b stops it matching the start of a longer name.
const std::regex kOption("--[a-z][a-z-]*[a-z]|--[a-z]\\b");

// Only builds failure messages: the names in set order, each followed by a space.
std::string Join(const std::set<std::string>& s) {
    std::string j;
    for (const auto& x : s) j += x + " ";
    return j;
}

TEST(CliManual, UsageManualAndCompletionNameTheSameOptions) {
    const auto help = RunCli({"--help"});
    ASSERT_EQ(help.status, 0);
    const std::set<std::string> inHelp = Matches(help.out, kOption);
    // More than 30 options shows the pattern really found the usage's option list, so the
    // equalities below are not passing on near-empty sets.
    ASSERT_GT(inHelp.size(), 30u) << help.out;
    EXPECT_EQ(Matches(ManualText(), kOption), inHelp) << "usage: " << Join(inHelp);
    EXPECT_EQ(Matches(readAll(kSource + "/packaging/completion/curvalon-cli"), kOption), inHelp);
}

TEST(CliManual, UsageAndManualNameTheSameCommands) {
    const auto help = RunCli({"--help"});
    // The block starts at the "commands:" heading; the blank line after the command list ends it
    // on the next line.
    const std::string commandsBlock = help.out.substr(help.out.find("commands:"));
    // "  eval FORMULA ..." — a command line of the usage is indented by two spaces.
    const std::set<std::string> inHelp = Matches(
        commandsBlock.substr(0, commandsBlock.find("\n\n")), std::regex("\n  ([a-z]+) "), 1);
    EXPECT_EQ(inHelp, (std::set<std::string>{"eval", "derive", "fit", "run", "spline", "kendall",
                                             "anova"}));
    // The synopsis: ".B curvalon-cli fit" and the like.
    EXPECT_EQ(Matches(ManualText(), std::regex("\n\\.B curvalon-cli ([a-z]+)"), 1), inHelp);
    const std::string completion = readAll(kSource + "/packaging/completion/curvalon-cli");
    std::smatch m;
    // The completion script keeps its commands in a variable commands="..."; group 1 holds them
    // separated by spaces.
    ASSERT_TRUE(std::regex_search(completion, m, std::regex("commands=\"([a-z ]+)\"")));
    EXPECT_EQ(Matches(m[1].str(), std::regex("[a-z]+")), inHelp);
}

// An option the usage names but no command takes would be a lie in both documents.
TEST(CliManual, EveryOptionNamedIsTakenBySomeCommand) {
    const auto help = RunCli({"--help"});
    for (const std::string& opt : Matches(help.out, kOption)) {
        // Both are handled without a command, so the probe below could not show them taken.
        if (opt == "--help" || opt == "--version") continue;
        bool taken = false;
        // An option counts as taken by the first command whose error output lacks "unknown
        // option"; any other failure, such as the missing data file, still counts as taken.
        for (const char* cmd : {"fit", "run", "spline", "kendall", "anova", "eval"}) {
            // The value names a scratch file: an option that writes one writes nothing elsewhere.
            const auto r =
                RunCli({cmd, "missing-file.csv", opt, ::testing::TempDir() + "/probe-1"});
            taken = r.err.find("unknown option " + opt) == std::string::npos;
            if (taken) break;
        }
        EXPECT_TRUE(taken) << opt;
    }
    // Removes the scratch file under each name an exporting option may have given it.
    for (const char* f : {"/probe-1", "/probe-1.csv", "/probe-1.CSV"})
        std::remove((::testing::TempDir() + f).c_str());
}

TEST(CliManual, VersionIsTheProjects) {
    const auto r = RunCli({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("curvalon-cli ") + curvalon::kVersion + "\n");
    // Digits in two or more dotted parts, such as "1.2".
    EXPECT_TRUE(
        std::regex_match(std::string(curvalon::kVersion), std::regex("[0-9]+(\\.[0-9]+)+")));
    // The page keeps the placeholder, which the build replaces with the project's version.
    EXPECT_NE(
        readAll(kSource + "/packaging/man/curvalon-cli.1").find("\"Curvalon @PROJECT_VERSION@\""),
        std::string::npos)
        << "the page's title line takes the version from the build";
}

TEST(CliManual, ManualPagesFormatWithoutWarnings) {
    if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
    for (const char* page : {"curvalon-cli.1", "curvalon.1"}) {
        const std::string err = ::testing::TempDir() + "/man_warnings.txt";
        // MANWIDTH fixes the line width so warnings do not depend on the terminal; -l reads the
        // page as a local file, and only the warnings on standard error are kept.
        const std::string cmd = "MANWIDTH=80 man --warnings -l " +
                                clitest::quote(kSource + "/packaging/man/" + page) +
                                " >/dev/null 2>" + clitest::quote(err);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << page;
        // A zero exit is not enough on its own: any warning written to the file fails the page.
        EXPECT_EQ(readAll(err), "") << page;
    }
}

// What the completion offers after the words typed: commands, the options of a command, and
// file names filtered by the type the command or option takes.
TEST(CliManual, CompletionOffersCommandsOptionsAndFilesOfTheRightType) {
    const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";
    if (std::system((std::string("test -f ") + kBashCompletion).c_str()) != 0)
        GTEST_SKIP() << "bash-completion is not installed";
    // The process id keeps parallel runs of the test out of each other's folder.
    const std::string dir = ::testing::TempDir() + "/completion_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p " + clitest::quote(dir)).c_str()), 0);
    // Empty files, one per extension; the expected lists show which extensions each context
    // accepts, e.g. fit takes a.csv, d.tsd, e.SDF and h.xlsx but not c.lsv.
    for (const char* f : {"a.csv", "b.crft", "c.lsv", "d.tsd", "e.SDF", "f.gft", "g.png", "h.xlsx"})
        std::ofstream(dir + "/" + f) << "";
    // offered is compared as a set of words, so its order does not matter; an empty string means
    // nothing is offered.
    const struct {
        const char* words;  // the words typed, the last one being completed
        const char* offered;
    } cases[] = {
        {"curvalon-cli ''", "anova derive eval fit kendall run spline --help --version"},
        {"curvalon-cli ke", "kendall"},
        {"curvalon-cli run ''", "b.crft"},
        {"curvalon-cli fit ''", "a.csv d.tsd e.SDF h.xlsx"},
        {"curvalon-cli fit a.csv --der", "--derivative --deriv"},
        {"curvalon-cli fit a.csv --derivative ''", "formula numeric"},
        {"curvalon-cli anova a.csv --levels ''", "c.lsv"},
        {"curvalon-cli anova a.csv --breaks ''", ""},
        {"curvalon-cli kendall a.csv --e", "--exact"},
        {"curvalon-cli spline a.csv --method ''", "bayes cubic"},
        {"curvalon ''", "a.csv b.crft d.tsd e.SDF h.xlsx"},
        {"curvalon --export-chart ''", "g.png"},
        {"curvalon --export-chart out.png ''", "b.crft"},
        {"curvalon --export-chart out.png b.crft --graph-format ''", "f.gft"},
    };
    // The script and its output live beside the folder, whose listing is what is completed.
    const std::string script = dir + "-complete.sh";
    {
        std::ofstream sh(script);
        sh << "source " << kBashCompletion << "\n"
           << "source " << clitest::quote(kSource + "/packaging/completion/curvalon-cli") << "\n"
           << "source " << clitest::quote(kSource + "/packaging/completion/curvalon") << "\n"
           << "cd " << clitest::quote(dir) << "\n"
           << "t() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\"; "
              "COMP_POINT=${#COMP_LINE};\n"
           << "  COMPREPLY=(); $(complete -p \"$1\" | sed 's/.*-F \\([^ ]*\\).*/\\1/') \"$1\";\n"
           << "  printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' '; echo; }\n";
        // The words are written unquoted, so a case's trailing '' becomes an empty last word to
        // complete.
        for (const auto& c : cases) sh << "t " << c.words << "\n";
    }
    const std::string out = dir + "-out.txt";
    ASSERT_EQ(
        std::system(
            ("bash " + clitest::quote(script) + " >" + clitest::quote(out) + " 2>&1").c_str()),
        0)
        << readAll(out);
    std::istringstream lines(readAll(out));
    for (const auto& c : cases) {
        std::string line;
        // Output lines come in the order of the cases, one each, so the nth line belongs to the
        // nth case.
        std::getline(lines, line);
        std::set<std::string> got, want;
        // line is reused as the word buffer once the whole line is in the stream; an empty line
        // gives an empty set, matching cases that offer nothing.
        for (std::istringstream w(line); w >> line;) got.insert(line);
        for (std::istringstream w(c.offered); w >> line;) want.insert(line);
        EXPECT_EQ(got, want) << c.words;
    }
    // Removes the folder, the script and its output, which all live under the temporary directory.
    EXPECT_EQ(std::system(("rm -rf " + clitest::quote(dir) + " " + clitest::quote(script) + " " +
                           clitest::quote(out))
                              .c_str()),
              0);
}

}  // namespace
