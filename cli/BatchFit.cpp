// curvalon-cli fit over many data sets: several y columns (--y 2-97) and several data files in
// one command, fitted by worker processes in parallel (--jobs N), reported in input order as
// JSON Lines (--json) or as one tab-separated summary table (--summary FILE.csv as CSV too).
// Every data set is fitted exactly as `fit` would fit it alone: a fresh analysis each, read
// from its file with its own read settings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BatchFit.h"
#include "CliCommands.h"
#include "CliOutput.h"
#include "CliSession.h"
#include "app/Analysis.h"
#include "app/StartEstimate.h"
#include "support/Progress.h"

namespace curvalon::cli {

namespace {

// One data set to fit: a file and a y column, counted from 1 as in --y.
struct TDataSet {
    std::string file;
    int column = 0;
};

// What a worker reports of one data set.
struct TBatchRecord {
    // The data set's position in input order; the merged output is put back in this order.
    int index = 0;
    std::string status;              // converged, iteration-limit, lambda-limit, failed
    std::string json;                // the JSON Lines line, without the line break
    std::vector<std::string> cells;  // the summary row (label, n, status, iterations, ...)
    std::string err;                 // what the data set wrote to standard error
};

// Formats a table cell with 15 significant digits. A non-finite value gives an empty cell rather
// than JSON's null.
std::string Num(double v) {
    if (!std::isfinite(v)) return "";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

std::string JsonStr(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

// The last non-empty line of a text.
std::string LastLine(const std::string& t) {
    std::size_t e = t.size();
    while (e > 0 && (t[e - 1] == '\n' || t[e - 1] == '\r')) --e;
    const std::size_t b = t.rfind('\n', e == 0 ? 0 : e - 1);
    return t.substr(b == std::string::npos ? 0 : b + 1, e - (b == std::string::npos ? 0 : b + 1));
}

// A run judged not ok reads "failed" whatever the fit's status says; a status not listed also
// reads "failed".
const char* StatusName(const TRunOutcome& r, bool ok) {
    if (!ok) return "failed";
    switch (r.fit.status) {
    case TFitStatus::fsConverged: return "converged";
    case TFitStatus::fsIterationLimit: return "iteration-limit";
    case TFitStatus::fsLambdaLimit: return "lambda-limit";
    default: return "failed";
    }
}

// Messages of the run, kept for the JSON "messages" and passed on to standard error.
class Recorder : public Prompter {
public:
    // Keeps each message and question text, in order, and passes it on, so the wrapped prompter
    // still shows it and gives the answer.
    explicit Recorder(Prompter& inner) : inner_(inner) {}
    std::vector<std::string> texts;
    void message(MsgKind k, const std::string& t) override {
        texts.push_back(t);
        inner_.message(k, t);
    }
    bool question(const std::string& t) override {
        texts.push_back(t);
        return inner_.question(t);
    }

private:
    Prompter& inner_;
};

// Fits one data set; its standard error is captured into the record.
TBatchRecord FitOne(const TOptions& base, const TDataSet& d, int index,
                    const std::string& programDir, const std::string& scratchDir) {
    TBatchRecord rec;
    rec.index = index;
    const std::string errPath = scratchDir + "/err" + std::to_string(index);
    // Flushing before fd 2 is redirected keeps earlier buffered error text out of this data set's
    // file.
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = open(errPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    // If the file cannot be opened, standard error stays as it was and the captured text below is
    // left empty.
    if (fd >= 0) dup2(fd, 2), close(fd);

    // Only the file and the one y column change, so each data set goes through the same
    // preparation as a single `fit`.
    TOptions o = base;
    o.positional = {d.file};
    o.values["--y"] = std::to_string(d.column);
    const std::string sheet = o.get("--sheet");
    // The row label is file, optional sheet and column, e.g. "a.csv#5" or "b.xlsx:S1#5".
    std::string label =
        d.file + (sheet.empty() ? "" : ":" + sheet) + "#" + std::to_string(d.column);
    std::string head = "{\"file\":" + JsonStr(d.file) +
                       ",\"sheet\":" + (sheet.empty() ? "null" : JsonStr(sheet)) +
                       ",\"column\":" + std::to_string(d.column);
    {
        // The block ends the prompters before standard error is put back below.
        StderrPrompter pr(&CliAnswer);
        Recorder recorder(pr);
        ScopedPrompter scope(recorder);
        // The worker's program folder, emptied first: every data set starts from what a fresh
        // folder gives (the equation registry of its own), without a folder made and removed
        // per data set.
        std::error_code ec;
        // Errors in emptying the folder go to `ec` and are ignored; the loop runs on.
        for (const auto& e : std::filesystem::directory_iterator(programDir, ec))
            std::filesystem::remove_all(e.path(), ec);
        TAnalysis a(programDir);
        std::vector<double> start;
        // The steps short-circuit: the model is set only on prepared data, and conditions only
        // after a model.
        bool ready = PrepareData(a, o) && SetModel(a, o) && SetConditions(a, o);
        // Start values are computed only with automatic init; failing to find them refuses the run
        // like a failed preparation.
        if (ready && IsAutoInit(o)) ready = AutoStart(a, start);
        TRunOutcome r;
        if (ready) {
            NullProgress progress;
            r = a.Run(nullptr, progress);
        }
        const bool ok =
            ready && r.started && a.s.isRegressOK && r.fit.status != TFitStatus::fsFailed;
        rec.status = StatusName(r, ok);
        // The flush puts everything the fit wrote into the file before it is read back.
        std::fflush(stderr);
        const std::string err = fd >= 0 ? [&] {
            std::ifstream f(errPath, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }() : std::string();
        // A data set that did not converge gets the last line it wrote to standard error as its
        // reason, e.g. the message behind a lambda-limit.
        const std::string reason = rec.status == "converged" ? std::string() : LastLine(err);
        if (ready) {
            // FitJson returns a whole object. Dropping its opening brace splices its fields after
            // the file, sheet, column and reason fields.
            std::string j = FitJson(a, r, recorder.texts, start.empty() ? nullptr : &start);
            rec.json = head + ",\"reason\":" + (reason.empty() ? "null" : JsonStr(reason)) + "," +
                       j.substr(1);
            // The fit's own status word is the record's (a run refused before it began reads
            // failed).
        } else {
            // A run refused before fitting gets only the identifying fields, the reason and a
            // failed status.
            rec.json = head + ",\"reason\":" + JsonStr(reason) + ",\"status\":\"failed\"}";
        }
        const TFitNumbers& g = a.s.numbers;
        // The first four cells are label, n, status and iterations. n and iterations are left
        // empty when the data never got ready.
        rec.cells = {label, ready ? std::to_string(a.s.NS) : "", rec.status,
                     ready ? std::to_string(r.fit.iterations) : ""};
        const int NC = ready ? a.s.NC : 0;
        for (int k = 0; k < NC; ++k) {
            // When fewer coefficient records exist than coefficients, a default-constructed
            // TCoefNumbers is used.
            const auto& c = k < static_cast<int>(g.coef.size())
                                ? g.coef[static_cast<std::size_t>(k)]
                                : TCoefNumbers{};
            // Each coefficient adds three cells, value, SE and P, filled only when the regression
            // numbers are valid; non-finite values still come out empty through Num.
            const bool have = ok || (ready && a.s.isRegressOK);
            rec.cells.push_back(have ? Num(a.s.C[static_cast<std::size_t>(k)]) : "");
            rec.cells.push_back(have ? Num(c.se) : "");
            rec.cells.push_back(have ? Num(c.p) : "");
        }
        const bool have = ready && a.s.isRegressOK;
        rec.cells.push_back(have ? Num(g.R2) : "");
        rec.cells.push_back(have ? Num(a.s.RSD) : "");
        rec.cells.push_back(have ? Num(g.AIC) : "");
        rec.err = err;
    }
    std::fflush(stderr);
    // Standard error goes back to the saved descriptor, and the capture file is removed whether or
    // not it was opened.
    if (saved >= 0) dup2(saved, 2), close(saved);
    std::remove(errPath.c_str());
    return rec;
}

// Records as length-prefixed fields, for the files the workers leave.
void Put(std::string& out, const std::string& s) { out += std::to_string(s.size()) + ":" + s; }
// Reads one "<length>:<bytes>" field at p and moves p past it, so fields may hold colons or
// newlines: "3:abc2:de" gives "abc" then "de". It fails on a missing colon or a field cut short,
// as in a truncated file.
bool Get(const std::string& in, std::size_t& p, std::string& s) {
    const std::size_t c = in.find(':', p);
    if (c == std::string::npos) return false;
    const std::size_t n = std::strtoul(in.c_str() + p, nullptr, 10);
    if (c + 1 + n > in.size()) return false;
    s = in.substr(c + 1, n);
    p = c + 1 + n;
    return true;
}
// The field order, index, status, JSON, error text, cell count and cells, must match what Decode
// reads.
std::string Encode(const TBatchRecord& r) {
    std::string out;
    Put(out, std::to_string(r.index));
    Put(out, r.status);
    Put(out, r.json);
    Put(out, r.err);
    Put(out, std::to_string(r.cells.size()));
    for (const auto& c : r.cells) Put(out, c);
    return out;
}
bool Decode(const std::string& in, std::size_t& p, TBatchRecord& r) {
    std::string idx, n;
    if (!Get(in, p, idx) || !Get(in, p, r.status) || !Get(in, p, r.json) || !Get(in, p, r.err) ||
        !Get(in, p, n))
        return false;
    r.index = std::atoi(idx.c_str());
    // The cell count sizes the list before each cell is read; a missing cell ends decoding with
    // failure.
    r.cells.resize(std::strtoul(n.c_str(), nullptr, 10));
    for (auto& c : r.cells)
        if (!Get(in, p, c)) return false;
    return true;
}

// A cell holding a comma, quote or newline is quoted with its quotes doubled, so a"b becomes
// "a""b".
std::string CsvCell(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

}  // namespace

// Parses comma-separated columns or ranges from 1 to 100000, in the order written and keeping
// duplicates: "2,5,7-9" gives 2,5,7,8,9. An empty field, as in "2,", a reversed range such as
// "9-7", or trailing text makes it fail.
bool ParseColumnList(const std::string& text, std::vector<int>& out) {
    out.clear();
    std::size_t p = 0;
    // Using <= lets the final field after the last comma be read; p then passes the end and the
    // loop stops.
    while (p <= text.size()) {
        std::size_t c = text.find(',', p);
        if (c == std::string::npos) c = text.size();
        const std::string f = text.substr(p, c - p);
        char* end = nullptr;
        const long a = std::strtol(f.c_str(), &end, 10);
        if (f.empty() || end == f.c_str() || a < 1 || a > 100000) return false;
        long b = a;
        if (*end == '-') {
            const char* q = end + 1;
            b = std::strtol(q, &end, 10);
            if (end == q || b < a || b > 100000) return false;
        }
        if (*end) return false;
        for (long v = a; v <= b; ++v) out.push_back(static_cast<int>(v));
        p = c + 1;
    }
    return !out.empty();
}

// A run counts as a batch when it has more than one file, --jobs or --summary, or a --y holding a
// comma or dash. So --y 5 fits singly, but --y 5-5 goes to the batch path.
bool IsBatch(const TOptions& o) {
    if (o.positional.size() > 1 || o.has("--jobs") || o.has("--summary")) return true;
    const std::string y = o.get("--y");
    return y.find_first_of(",-") != std::string::npos;
}

const char* BatchHelpText() {
    return "many data sets (fit):\n"
           "  fit A.csv [B.csv ...] --y 2-97 [--jobs N] [--summary FILE.csv] [options]\n"
           "      fits the same model to each y column (a list or ranges: 2,5,7-9) of each data\n"
           "      file, in that order, with a worker process per core (--jobs N). With --json one\n"
           "      JSON object per data set per line (\"file\", \"sheet\", \"column\", \"reason\" "
           "and\n"
           "      everything fit --json gives); otherwise one tab-separated summary table (data\n"
           "      set, n, status, iterations, each coefficient with SE and P, R2, RSD, AIC);\n"
           "      --summary FILE.csv writes that table as CSV. A data set that fails is reported\n"
           "      with its reason and the others go on; exit status 0 when every data set\n"
           "      converged, 1 otherwise (the count on standard error). Each data set's result is\n"
           "      the one `fit` gives for it alone, whatever --jobs says.\n";
}

int RunBatchFit(const TOptions& o) {
    std::vector<int> columns;
    if (!ParseColumnList(o.get("--y", "1"), columns)) {
        std::fprintf(
            stderr, "curvalon-cli: --y takes a column or a list of columns and ranges (2,5,7-9)\n");
        return kExitUsage;
    }
    // hardware_concurrency may return 0, so the default is at least one worker.
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (o.has("--jobs")) {
        const std::string text = o.get("--jobs");
        char* end = nullptr;
        const long j = std::strtol(text.c_str(), &end, 10);
        // Empty text leaves strtol at 0, which the lower bound refuses.
        if (*end || j < 1 || j > 256) {
            std::fprintf(stderr, "curvalon-cli: --jobs takes a number of workers from 1 to 256\n");
            return kExitUsage;
        }
        jobs = static_cast<int>(j);
    }
    // These options produce output for one data set, so a batch refuses them before any fitting.
    for (const char* k : {"--export-used", "--export-curve", "--predict"})
        if (o.has(k)) {
            std::fprintf(stderr,
                         "curvalon-cli: %s fits one data set; it cannot be used with several\n", k);
            return kExitUsage;
        }
    std::vector<TDataSet> sets;
    // Data sets are ordered file by file, each over all columns: A and B with --y 2-3 give A#2,
    // A#3, B#2, B#3.
    for (const auto& f : o.positional)
        for (int c : columns) sets.push_back({f, c});
    const int n = static_cast<int>(sets.size());
    // There are never more workers than data sets, and at least one even with no data sets.
    jobs = std::min(jobs, std::max(1, n));

    ScratchFolder scratch;
    if (scratch.path.empty()) {
        std::fprintf(stderr, "curvalon-cli: no folder for the workers' results\n");
        return kExitFailed;
    }
    // Flushing before fork keeps buffered output from being written again by each child.
    std::fflush(stdout);
    std::fflush(stderr);
    // Worker w fits the data sets w, w + jobs, ... and leaves its records in a file.
    std::vector<pid_t> pids;
    // Worker w fits every jobs-th data set from w on; with 4 workers and 10 sets, worker 1 fits 1,
    // 5 and 9. Each worker has its own program folder and leaves all its records in one file,
    // worker<w>.
    auto work = [&](int w) {
        ScratchFolder program;
        std::string out;
        for (int i = w; i < n; i += jobs)
            out +=
                Encode(FitOne(o, sets[static_cast<std::size_t>(i)], i, program.path, scratch.path));
        std::ofstream(scratch.path + "/worker" + std::to_string(w), std::ios::binary) << out;
    };
    if (jobs == 1) {
        work(0);
    } else {
        for (int w = 0; w < jobs; ++w) {
            const pid_t pid = fork();
            if (pid == 0) {
                work(w);
                // _exit skips exit handlers and stream flushing, so the child flushes stdio itself
                // first.
                std::fflush(nullptr);
                _exit(0);
            }
            if (pid < 0) {
                // If fork fails, this process fits that worker's share itself before starting the
                // next worker.
                work(w);  // no process to spare: this one does it
            } else {
                pids.push_back(pid);
            }
        }
        // All children are waited for before any worker file is read.
        for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    }
    std::vector<TBatchRecord> recs(static_cast<std::size_t>(n));
    std::vector<bool> have(static_cast<std::size_t>(n), false);
    for (int w = 0; w < jobs; ++w) {
        std::ifstream f(scratch.path + "/worker" + std::to_string(w), std::ios::binary);
        const std::string in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::size_t p = 0;
        TBatchRecord r;
        // Decoding stops at the first malformed record. Records before it are kept, and the
        // missing ones are reported as failed below.
        while (p < in.size() && Decode(in, p, r))
            if (r.index >= 0 && r.index < n) {
                have[static_cast<std::size_t>(r.index)] = true;
                recs[static_cast<std::size_t>(r.index)] = r;
            }
    }
    int notConverged = 0;
    std::size_t maxCells = 4;
    for (int i = 0; i < n; ++i) {
        TBatchRecord& r = recs[static_cast<std::size_t>(i)];
        // A data set with no record gets a failed record of its own. Its label has no sheet part.
        if (!have[static_cast<std::size_t>(i)]) {
            // A worker that ended without a word (killed, out of memory).
            const TDataSet& d = sets[static_cast<std::size_t>(i)];
            r.status = "failed";
            r.err = "curvalon-cli: the worker fitting this data set ended without a result\n";
            r.json = "{\"file\":" + JsonStr(d.file) +
                     ",\"sheet\":null,\"column\":" + std::to_string(d.column) +
                     ",\"reason\":" + JsonStr(LastLine(r.err)) + ",\"status\":\"failed\"}";
            r.cells = {d.file + "#" + std::to_string(d.column), "", "failed", ""};
        }
        // Iteration-limit and lambda-limit count as not converged, as well as failed.
        if (r.status != "converged") ++notConverged;
        maxCells = std::max(maxCells, r.cells.size());
        // Standard error in input order, each data set's lines under its name.
        if (!r.err.empty()) {
            std::fprintf(stderr, "[%s]\n", r.cells.empty() ? "" : r.cells[0].c_str());
            std::fwrite(r.err.data(), 1, r.err.size(), stderr);
            // Each data set's error text ends with a newline so the next [label] header starts on
            // its own line.
            if (r.err.back() != '\n') std::fputc('\n', stderr);
        }
    }
    // The summary table: data set, n, status, iterations, C0, SE(C0), P(C0), ..., R2, RSD, AIC.
    const int NC = static_cast<int>(maxCells >= 7 ? (maxCells - 7) / 3 : 0);
    std::vector<std::string> header = {"data set", "n", "status", "iterations"};
    for (int k = 0; k < NC; ++k) {
        const std::string c = "C" + std::to_string(k);
        header.insert(header.end(), {c, "SE(" + c + ")", "P(" + c + ")"});
    }
    header.insert(header.end(), {"R2", "RSD", "AIC"});
    auto row = [&](const std::vector<std::string>& cells) {
        // A data set refused before its fit has no coefficient cells: its row is padded.
        std::vector<std::string> r = cells;
        // A failed row with 4 cells is padded with empty cells to the header's width.
        if (r.size() < header.size()) r.resize(header.size());
        return r;
    };
    if (o.has("--json")) {
        // With --json only the JSON lines are printed, in input order, and no table.
        for (const auto& r : recs) std::printf("%s\n", r.json.c_str());
    } else {
        auto line = [](const std::vector<std::string>& cells) {
            std::string t;
            for (std::size_t i = 0; i < cells.size(); ++i) t += (i ? "\t" : "") + cells[i];
            std::printf("%s\n", t.c_str());
        };
        line(header);
        for (const auto& r : recs) line(row(r.cells));
    }
    std::fflush(stdout);
    bool summaryOk = true;
    if (o.has("--summary")) {
        std::ofstream f(o.get("--summary"), std::ios::binary);
        auto line = [&](const std::vector<std::string>& cells) {
            for (std::size_t i = 0; i < cells.size(); ++i) f << (i ? "," : "") << CsvCell(cells[i]);
            f << "\n";
        };
        line(header);
        for (const auto& r : recs) line(row(r.cells));
        // Closing before the stream state is checked makes a failed open or write show up as an
        // error.
        f.close();
        if (!f) {
            std::fprintf(stderr, "curvalon-cli: cannot write %s\n", o.get("--summary").c_str());
            summaryOk = false;
        }
    }
    if (notConverged > 0)
        std::fprintf(stderr, "curvalon-cli: %d of %d data sets did not converge\n", notConverged,
                     n);
    // The exit status is 0 only when every data set converged and any --summary file was written.
    return notConverged == 0 && summaryOk ? kExitOk : kExitFailed;
}

}  // namespace curvalon::cli
