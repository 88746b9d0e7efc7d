// docs/architecture.md stays true: every path it names exists, every function it names is found
// in a file named on the same line, and the include rules it states hold in the sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = CURVALON_SOURCE_DIR;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Paths below the top folders of the repository, as the page writes them.
const std::regex kPath(
    R"(\b((?:core|gui|cli|tests|tools|scripts|fuzz|bench|docs|examples)/[A-Za-z0-9_./-]*))");
// Functions as the page writes them: `Name()` or `Class::name()`.
const std::regex kFunction(R"(`((?:[A-Za-z_][A-Za-z0-9_]*::)?([A-Za-z_][A-Za-z0-9_]*))\(\)`)");

std::string Trimmed(std::string p) {
    while (!p.empty() && (p.back() == '.' || p.back() == ',')) p.pop_back();
    return p;
}

TEST(ArchitecturePage, NamedPathsExist) {
    const std::string page = ReadFile(kRoot / "docs/architecture.md");
    ASSERT_FALSE(page.empty());
    std::set<std::string> missing;
    int named = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), kPath), end; it != end; ++it) {
        const std::string p = Trimmed((*it)[1]);
        ++named;
        if (!fs::exists(kRoot / p)) missing.insert(p);
    }
    EXPECT_GT(named, 20);
    EXPECT_TRUE(missing.empty()) << "named on the page but not in the repository: "
                                 << *missing.begin();
}

// A function is looked for in the files named on its line, as a definition or a use of its
// (unqualified) name followed by "(".
TEST(ArchitecturePage, NamedFunctionsAreInTheNamedFiles) {
    const std::string page = ReadFile(kRoot / "docs/architecture.md");
    int checked = 0;
    for (const std::string& line : Lines(page)) {
        std::vector<std::string> files;
        for (std::sregex_iterator it(line.begin(), line.end(), kPath), end; it != end; ++it) {
            const fs::path p = kRoot / Trimmed((*it)[1]);
            if (fs::is_regular_file(p)) files.push_back(ReadFile(p));
        }
        for (std::sregex_iterator it(line.begin(), line.end(), kFunction), end; it != end; ++it) {
            const std::string qualified = (*it)[1], name = (*it)[2];
            ASSERT_FALSE(files.empty())
                << qualified << "() is named on a line that names no existing file: " << line;
            const std::regex call("\\b" + name + "\\s*\\(");
            bool found = false;
            for (const std::string& f : files) found = found || std::regex_search(f, call);
            EXPECT_TRUE(found) << qualified << "() is not in the files named beside it: " << line;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

// The include rules: core knows no Qt and no face; nothing in the chart folder includes the
// window; the lower gui folders include no higher one.
TEST(ArchitecturePage, IncludeRulesHold) {
    struct Rule {
        const char* folder;
        std::vector<std::string> forbidden;
    };
    const std::vector<Rule> rules = {
        {"core",
         {"<Q", "\"gui/", "\"cli/", "\"window/", "\"charts/", "\"dialogs/", "\"grids/", "\"qt/"}},
        {"cli", {"<Q", "\"window/", "\"charts/", "\"dialogs/", "\"grids/", "\"qt/"}},
        {"gui/charts", {"\"window/", "\"dialogs/"}},
        {"gui/dialogs", {"\"window/", "\"charts/"}},
        {"gui/grids", {"\"window/", "\"charts/", "\"dialogs/"}},
        {"gui/qt", {"\"window/", "\"charts/", "\"dialogs/", "\"grids/"}},
    };
    int files = 0;
    for (const Rule& rule : rules) {
        for (const auto& entry : fs::recursive_directory_iterator(kRoot / rule.folder)) {
            const auto ext = entry.path().extension();
            if (ext != ".h" && ext != ".cpp") continue;
            ++files;
            for (const std::string& line : Lines(ReadFile(entry.path()))) {
                if (line.rfind("#include ", 0) != 0) continue;
                for (const std::string& bad : rule.forbidden)
                    EXPECT_EQ(line.find(bad), std::string::npos)
                        << fs::relative(entry.path(), kRoot).string() << ": " << line;
            }
        }
    }
    EXPECT_GT(files, 100);
}

}  // namespace
