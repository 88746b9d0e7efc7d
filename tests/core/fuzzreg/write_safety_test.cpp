// Files the program writes survive a write that fails or is killed midway: each writer runs in
// a forked child whose file-size limit is far below what it writes. The child starts with
// SIGXFSZ's default action, which ends a process: the writer must ignore the signal itself, so
// that the write fails (EFBIG) and it reports failure and cleans up after itself. A child with
// a handler of its own that dies on the signal stands for a write killed midway. Either way
// the file that was there before must be byte for byte what it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "app/Analysis.h"
#include "app/RegressionLine.h"
#include "chartlook/ChartLook.h"
#include "analyses/FactorAnova.h"
#include "core/support/SupportTestUtil.h"
#include "data/CsvFile.h"
#include "data/DataTable.h"
#include "data/ExcelFile.h"
#include "data/ReadData.h"
#include "data/SdfFile.h"
#include "files/ExportTexts.h"
#include "files/Exports.h"
#include "files/IniFile.h"
#include "files/ProgramIni.h"
#include "files/SettingsFile.h"
#include "formula/EquationRegistry.h"
#include "formula/FormulaEngine.h"
#include "support/TextFile.h"

namespace curvalon {
namespace {

namespace fs = std::filesystem;
using testutil::ScratchDir;

std::string Bytes(const std::string& path) {
    std::string err;
    auto b = ReadFileBytes(path, &err);
    return b ? *b : std::string("<unreadable>");
}

// Text that does not compress, so that zipped output is as large as the text.
std::string Noise(std::size_t n, unsigned seed) {
    std::string s(n, 'a');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>('a' + (seed >> 16) % 26);
    }
    return s;
}

std::string TempSdf(const std::string& path) {
    TSDFdata d;
    d.Comment = "before";
    d.Nch = 2;
    d.NS = 4;
    d.DT = 10;
    d.Iteration = 2;
    d.BurstInterval = 1;
    d.StartTime = 45366.5;
    d.ChItem = {"a", "b"};
    d.ChScale = {"V", "V"};
    d.A = {1, 1};
    d.B = {0, 0};
    d.ReserveMemArea();
    if (!d.SaveSDFHeader(path)) return {};
    for (int k = 0; k < 2; ++k) {
        for (auto& ch : d.DataInt)
            for (std::size_t s = 0; s < ch.size(); ++s) ch[s] = static_cast<std::int16_t>(k * 100 + s);
        if (!d.WriteSDFData(path, k)) return {};
    }
    return path;
}

struct Case {
    const char* name;
    const char* file;
    // Makes the file as it was before (returns false when that failed).
    std::function<bool(const std::string& path)> before;
    // The write under test (in the child); its result.
    std::function<bool(const std::string& path)> write;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"ini file", "a.ini",
         [](const std::string& p) { return WriteTextFileAtomic(p, "[A]\nkey=old\n", nullptr); },
         [](const std::string& p) {
             TIniFile ini;
             if (!ini.Load(p)) return false;
             for (int i = 0; i < 5000; ++i) ini.WriteString("B", "k" + std::to_string(i), Noise(40, i));
             return ini.UpdateFile();
         }},
        {"program ini", "curvalon.ini",
         [](const std::string& p) { return WriteTextFileAtomic(p, "[Model]\nidEq=3\n", nullptr); },
         [](const std::string& p) {
             TProgramIni rec;
             rec.NC = TProgramIni::kMaxParameters;
             rec.initialValues.assign(rec.NC, Noise(400, 1));
             rec.increments.assign(rec.NC, Noise(400, 2));
             return SaveProgramIniFile(p, rec);
         }},
        {"Equation.txt", "Equation.txt",
         [](const std::string& p) {
             EquationRegistry r;
             r.SetDefault();
             return r.Save(p);
         },
         [](const std::string& p) {
             EquationRegistry r;
             for (int i = 0; i < 500; ++i) r.Append({"y = C0*X1", Noise(200, i), {"X1"}});
             return r.Save(p);
         }},
        {"saved table", "table.csv",
         [](const std::string& p) { return WriteTextFileAtomic(p, "a,b\n1,2\n", nullptr); },
         [](const std::string& p) {
             FormulaEngine eng;
             TReadData rd(eng);
             rd.Table.SetColCount(20);
             rd.Table.SetRowCount(500);
             for (int r = 1; r < 500; ++r)
                 for (int c = 1; c < 20; ++c) rd.Table.SetCell(c, r, Noise(20, r * 20 + c));
             return SaveTableCsv(rd, p);
         }},
        {"level file", "levels.lsv",
         [](const std::string& p) { return SaveLevelFile(p, NewLevelGrid(2)); },
         [](const std::string& p) {
             TLevelGrid g = NewLevelGrid(3);
             g.cells.resize(5000, std::vector<std::string>(4, Noise(30, 7)));
             return SaveLevelFile(p, g);
         }},
        {"curve export", "curve.CSV",
         [](const std::string& p) { return WriteTextFileAtomic(p, "x,y\n1,2\n", nullptr); },
         [](const std::string& p) {
             std::vector<TChartPoint> pts(20000);
             for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = {i * 0.125, i * 1e-7};
             return SaveCurveFile(p, "x", "y", pts) == TExportResult::Written;
         }},
        {"SDF header", "series.sdf", [](const std::string& p) { return !TempSdf(p).empty(); },
         [](const std::string& p) {
             TSDFdata d;
             if (!d.ExecLoadHeader(p)) return false;
             d.Comment = Noise(60000, 3);  // stored after the bursts
             return d.SaveSDFHeader(p);
         }},
        {"settings file", "fit.crft",
         [](const std::string& p) {
             std::error_code ec;
             fs::create_directories(fs::path(p).parent_path() / "prog", ec);
             return WriteTextFileAtomic(p, "[Curvalon parameter file (rft file)]\nVersion=1.0\n", nullptr);
         },
         [](const std::string& p) {
             const std::string prog = fs::path(p).parent_path() / "prog";
             TAnalysis a(prog);
             TChartLook look;
             TSettingsMemo memo;
             for (int i = 0; i < 2000; ++i) memo.lines.push_back(Noise(40, i));
             TSettingsWindow w{a, look, memo, nullptr};
             return SaveParametersForDataFile(w, p);
         }},
        {"workbook", "book.xlsx",
         [](const std::string& p) {
             std::error_code ec;
             return fs::copy_file(std::string(CURVALON_TEST_DATA) + "/sources/values.xlsx", p, ec);
         },
         [](const std::string& p) {
             TDataTable t;
             t.SetColCount(30);
             t.SetRowCount(300);
             for (int r = 1; r < 300; ++r)
                 for (int c = 1; c < 30; ++c) t.SetCell(c, r, Noise(16, r * 31 + c));
             std::string err;
             return WriteXlsxSheet(p, "Big", t, 1, 299, 1, 29, &err);
         }},
    };
    return cases;
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Dies of the signal, as the default action would, with a handler the writer leaves in place.
void DieOfTheSignal(int sig) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Runs the write in a child limited to `limit` bytes per file; returns the wait status.
int WriteLimited(const Case& c, const std::string& path, rlim_t limit, bool killAtLimit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, killAtLimit ? DieOfTheSignal : SIG_DFL);
        rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        const bool ok = c.write(path);
        ::_exit(ok ? 3 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(WriteSafety, AWriteCutShortLeavesThePreviousFile) {
    for (const Case& c : Cases()) {
        for (bool killed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (killed ? ", killed midway" : ", write fails"));
            ScratchDir dir;
            const std::string path = dir.file(c.file);
            ASSERT_TRUE(c.before(path));
            const std::string old = Bytes(path);
            ASSERT_FALSE(old.empty());
            const auto listing = Listing(dir.path());
            const int status = WriteLimited(c, path, old.size() + 1024, killed);
            if (killed) {
                ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
                EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
            } else {
                ASSERT_TRUE(WIFEXITED(status)) << "the writer did not ignore SIGXFSZ: signal "
                                               << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
                EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer reported success";
                // A failed write also takes its temporary file away.
                EXPECT_EQ(Listing(dir.path()), listing);
            }
            EXPECT_EQ(Bytes(path), old);
            // Without the limit the same write goes through and replaces the file.
            if (!killed) {
                EXPECT_TRUE(c.write(path));
                EXPECT_NE(Bytes(path), old);
            }
        }
    }
}

}  // namespace
}  // namespace curvalon
