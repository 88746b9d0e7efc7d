/*
 * Builds the export texts and writes the export files. Clipboard texts go through RectText or
 * TableText, which join cells with tabs. The used-data text walks the read-data extraction between
 * ReadyReadData and EndReadData, and predicts each row with Yest at the current coefficients when
 * CanPredict allows. The Save functions fix the extension, may ask before replacing, build the
 * text and write it with WriteTextFileAtomic, reporting through prompter().
 */
#include "files/Exports.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/Analysis.h"
#include "data/DataTable.h"
#include "formula/FormulaEngine.h"
#include "regression/Model.h"
#include "regression/ResidualTexts.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"
#include "support/TextFile.h"

namespace curvalon {

namespace tx = export_text;

namespace {

// Normalises the rectangle so either corner order works. Example: left 3, right 1, top 2, bottom 2
// gives one line holding columns 1, 2 and 3, with two tabs and a CR LF.
template <class CellAt>
std::string RectText(const TCellRect& sel, CellAt cell) {
    const int l = std::min(sel.left, sel.right), r = std::max(sel.left, sel.right);
    const int t = std::min(sel.top, sel.bottom), b = std::max(sel.top, sel.bottom);
    std::string out;
    for (int row = t; row <= b; ++row) {
        for (int c = l; c <= r; ++c) {
            if (c > l) out += '\t';
            out += cell(c, row);
        }
        out += tx::kCrLf;
    }
    return out;
}

const std::string& GridCell(const TTextGrid& g, int c, int r) {
    // Out-of-range cells return this static empty string, so the returned reference stays valid
    // after the call. Column bounds are checked per row because rows may differ in length.
    static const std::string empty;
    if (r < 0 || c < 0 || static_cast<std::size_t>(r) >= g.size()) return empty;
    const auto& row = g[static_cast<std::size_t>(r)];
    return static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : empty;
}

// Appends fields to a comma-separated line.
struct TLine {
    std::string text;
    // The comma depends on this flag, not on the text, so an empty first field still counts:
    // add("") then add("a") gives ",a".
    bool first = true;
    void add(const std::string& f) {
        if (!first) text += ',';
        text += f;
        first = false;
    }
};

// The fixed rows of the data table as the grid shows them: the read-settings value when the
// grid could take it (fewer than its rows), else the one header row.
int AppliedFixedRows(const TReadData& rd) {
    const int rows = rd.Table.RowCount();
    if (rows <= 0) return 0;
    const int f = rd.Settings.FixedRows;
    // Example: with 5 rows, FixedRows 2 gives 2, while FixedRows 0 or 5 gives 1; an empty table
    // gives 0.
    return f >= 1 && f < rows ? f : 1;
}

// The current coefficients fit the model of this analysis (they exist once a model is set up
// and a run has started, whatever its outcome).
bool CanPredict(const TAnalysis& a) {
    const TAnalysisState& s = a.s;
    // When this is false, UsedDataText leaves every predicted field empty instead of calling Yest
    // with coefficients or a variable count that do not match the model.
    return s.NC > 0 && static_cast<int>(s.C.size()) >= s.NC && s.ni == a.rd.Settings.Nx && s.engine;
}

}  // namespace

std::string ExportNumber(double v, int digits) { return FormatGeneral(v, digits, 0); }

std::string ChangeExtension(const std::string& path, const std::string& ext) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    std::string out = path;
    // A dot counts only after the last separator. "a/b.txt" becomes "a/b.csv", but "dir.v/file"
    // becomes "dir.v/file.csv".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.resize(dot);
    return out + ext;
}

// ---- Clipboard texts ---------------------------------------------------------------------

std::string TableText(const TTextGrid& grid) {
    std::string out;
    for (const auto& row : grid) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) out += '\t';
            out += row[c];
        }
        out += tx::kCrLf;
    }
    return out;
}

std::string TableText(const TDataTable& table) {
    // Without this guard, the rectangle 0 … -1 would be normalised to -1 … 0 and would emit rows
    // of empty cells.
    if (table.RowCount() == 0 || table.ColCount() == 0) return {};
    return RectText({0, 0, table.ColCount() - 1, table.RowCount() - 1},
                    [&](int c, int r) -> const std::string& { return table.Cell(c, r); });
}

std::string SelectedCellsText(const TTextGrid& grid, const TCellRect& sel) {
    return RectText(sel, [&](int c, int r) -> const std::string& { return GridCell(grid, c, r); });
}

std::string SelectedCellsText(const TDataTable& table, const TCellRect& sel) {
    return RectText(sel, [&](int c, int r) -> const std::string& { return table.Cell(c, r); });
}

std::string PlottedPointsText(const std::string& bottomTitle, const std::string& leftTitle,
                              std::span<const TChartPoint> points) {
    std::string out = bottomTitle + "\t" + leftTitle + tx::kCrLf;
    for (const auto& p : points)
        out += ExportNumber(p.x, tx::kDigits) + "\t" + ExportNumber(p.y, tx::kDigits) + tx::kCrLf;
    return out;
}

std::string ResultsSummaryText(TAnalysis& a) {
    using namespace export_text;
    std::string out = kEquationLabel;
    const int id = a.eq.idEq;
    if (id >= 0 && id < static_cast<int>(a.eq.modelList.size())) out += a.eq.modelList[static_cast<std::size_t>(id)];
    // Any id up to 1 gets the "(m=…)" suffix, including an id that found no entry in the list.
    if (id <= 1) out += "\t(m=" + std::to_string(a.eq.m) + ")";
    out += kCrLf;
    out += kCrLf;
    out += a.rd.CopySettings();
    out += kCrLf;
    out += kCrLf;
    out += TableText(a.s.tables.Results);
    out += kCrLf;
    out += kAnovaLabel;
    out += kCrLf;
    out += TableText(a.s.tables.ANOVA);
    out += kCrLf;
    out += TableText(a.s.tables.Coefficients);
    return out;
}

// ---- Used-data file ----------------------------------------------------------------------

std::optional<std::string> UsedDataText(TAnalysis& a, const TUsedDataFields& fields) {
    TReadData& rd = a.rd;
    const int m = rd.Settings.Nx;
    // The W column and its header appear unless the weight definition is exactly "1".
    const bool withWeight = rd.Settings.WtFunc != tx::kUnitWeight;
    const std::string eol = tx::kFileLineEnd;

    // Header.
    TLine head;
    if (fields.variables) {
        head.add(tx::kHeadObserved);
        for (int i = 1; i <= m; ++i) head.add(tx::kHeadX + std::to_string(i));
        if (withWeight) head.add(tx::kHeadWeight);
    }
    if (fields.predicted) head.add(tx::kHeadPredicted);
    // Counts the fields that come before the source columns. Example: m = 2 with a weight gives
    // Yobs, X1, X2, W and Ypred, so k = 5. Further fixed rows are padded by k empty fields so
    // their cells line up under the source columns.
    const int k = (fields.variables ? m + 1 + (withWeight ? 1 : 0) : 0) + (fields.predicted ? 1 : 0);
    std::string out = head.text;
    if (fields.source) {
        const TDataTable& t = rd.Table;
        const int fixed = AppliedFixedRows(rd);
        for (int r = 0; r < fixed; ++r) {
            TLine line;
            // Row 0 of the table extends the header line itself and replaces it in out; every
            // later fixed row becomes its own line. Column 0 of the table is never copied.
            if (r == 0) {
                line = head;
            } else {
                for (int e = 0; e < k; ++e) line.add("");
            }
            for (int c = 1; c < t.ColCount(); ++c) line.add(t.Cell(c, r));
            if (r == 0) {
                out = line.text;
            } else {
                out += eol;
                out += line.text;
            }
        }
    }
    // Ends the last header line, whether or not fixed rows were added.
    out += eol;

    // One line per observation.
    const bool predict = fields.predicted && CanPredict(a);
    // Index 0 is left unused, so variable i is read from and written to xv[i] for i from 1 to m.
    std::vector<double> xv(static_cast<std::size_t>(m) + 1);
    std::vector<std::string> Str;
    std::string indx;
    bool stopped = false;
    // EndReadData is reached after a break and after the FormulaError catch alike, because the try
    // sits between the two calls.
    rd.ReadyReadData();
    try {
        for (long long j = 1; j <= rd.nofdata; ++j) {
            double y = 0, w = 0;
            bool isErr = false;
            if (!rd.get(j, y, w, xv, Str, indx, isErr)) {
                // A false return with isErr set stops the whole extraction; without isErr, the row
                // is simply not an observation and is skipped.
                if (isErr) {
                    stopped = true;
                    break;
                }
                continue;
            }
            TLine line;
            if (fields.variables) {
                line.add(ExportNumber(y, tx::kDigits));
                for (int i = 1; i <= m; ++i) line.add(ExportNumber(xv[static_cast<std::size_t>(i)], tx::kDigits));
                if (withWeight) line.add(ExportNumber(w, tx::kDigits));
            }
            if (fields.predicted) {
                std::string p;
                if (predict) {
                    // A formula or floating-point failure on one row leaves only that row's Ypred
                    // empty; the remaining rows are still written.
                    try {
                        p = ExportNumber(Yest(a.s, xv, a.s.C), tx::kDigits);
                    } catch (const FormulaError&) {
                    } catch (const FpError&) {
                    }
                }
                line.add(p);
            }
            // Source fields come from Str columns 1 to Cmax; a column that Str does not reach is
            // written as an empty field.
            if (fields.source)
                for (int c = 1; c <= rd.Cmax; ++c)
                    line.add(static_cast<std::size_t>(c) < Str.size() ? Str[static_cast<std::size_t>(c)] : std::string());
            out += line.text;
            out += eol;
        }
    } catch (const FormulaError& e) {
        // A failing condition or index formula ends the extraction, as it ends a load.
        prompter().message(MsgKind::Error, e.what());
        stopped = true;
    }
    rd.EndReadData();
    // No partial text is returned, so SaveUsedData reports Failed and leaves the file untouched.
    if (stopped) return std::nullopt;
    return out;
}

TExportResult SaveUsedData(TAnalysis& a, const TUsedDataFields& fields, const std::string& chosenPath,
                           bool askOverwrite, std::string* writtenPath) {
    // No box ticked or no name chosen means nothing is asked, read or written.
    if (!fields.any() || chosenPath.empty()) return TExportResult::Cancelled;
    const std::string path = ChangeExtension(chosenPath, tx::kUsedDataExtension);
    std::error_code ec;
    // The error_code form of exists does not throw; an error in the check counts as no file, so no
    // question is asked.
    if (askOverwrite && std::filesystem::exists(path, ec) && !prompter().question(tx::kOverwriteQuestion))
        return TExportResult::Cancelled;
    // The text is built only after the overwrite question, so answering No never runs the
    // extraction.
    const auto text = UsedDataText(a, fields);
    if (!text) return TExportResult::Failed;
    std::string err;
    if (!WriteTextFileAtomic(path, *text, &err)) {
        prompter().message(MsgKind::Error, err);
        return TExportResult::Failed;
    }
    if (writtenPath) *writtenPath = path;
    // The saved message appears only after a successful write.
    prompter().message(MsgKind::Information, tx::kSaved);
    return TExportResult::Written;
}

// ---- Curve files -------------------------------------------------------------------------

std::string CurveFileText(const std::string& bottomTitle, const std::string& leftTitle,
                          std::span<const TChartPoint> points) {
    const std::string eol = tx::kFileLineEnd;
    std::string out = bottomTitle + "," + leftTitle + eol;
    for (const auto& p : points)
        out += ExportNumber(p.x, tx::kCurveDigits) + "," + ExportNumber(p.y, tx::kCurveDigits) + eol;
    return out;
}

std::string CurveFileText(const std::string& bottomTitle, const std::string& leftTitle,
                          std::span<const TChartPoint> points, const TCurveBands& bands) {
    namespace pt = prediction_text;
    const std::string eol = tx::kFileLineEnd;
    // Both column labels are formed from the same level, so the four band headers always agree
    // with one another.
    const std::string ci = ConfidenceIntervalLabel(bands.levelPercent);
    const std::string pi = PredictionIntervalLabel(bands.levelPercent);
    std::string out = bottomTitle + "," + leftTitle + "," + ci + " " + pt::kLowerLabel + "," + ci + " " +
                      pt::kUpperLabel + "," + pi + " " + pt::kLowerLabel + "," + pi + " " + pt::kUpperLabel + eol;
    // An infinite or NaN limit becomes an empty field rather than a formatted number.
    auto cell = [](double v) { return std::isfinite(v) ? ExportNumber(v, tx::kCurveDigits) : std::string(); };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TChartPoint& p = points[i];
        // A point beyond the end of bands.values uses a value-initialised TPredictedValue for its
        // four limits.
        const TPredictedValue b = i < bands.values.size() ? bands.values[i] : TPredictedValue{};
        out += ExportNumber(p.x, tx::kCurveDigits) + "," + ExportNumber(p.y, tx::kCurveDigits) + "," + cell(b.lower) +
               "," + cell(b.upper) + "," + cell(b.predLower) + "," + cell(b.predUpper) + eol;
    }
    return out;
}

TExportResult SaveCurveFile(const std::string& chosenPath, const std::string& bottomTitle,
                            const std::string& leftTitle, std::span<const TChartPoint> points,
                            std::string* writtenPath) {
    // Passing nullptr selects the two-column text in the overload below.
    return SaveCurveFile(chosenPath, bottomTitle, leftTitle, points, nullptr, writtenPath);
}

TExportResult SaveCurveFile(const std::string& chosenPath, const std::string& bottomTitle,
                            const std::string& leftTitle, std::span<const TChartPoint> points,
                            const TCurveBands* bands, std::string* writtenPath) {
    // Unlike SaveUsedData, this neither asks before replacing an existing file nor shows a saved
    // message.
    if (chosenPath.empty()) return TExportResult::Cancelled;
    const std::string path = ChangeExtension(chosenPath, tx::kCurveExtension);
    std::string err;
    const std::string text =
        bands ? CurveFileText(bottomTitle, leftTitle, points, *bands) : CurveFileText(bottomTitle, leftTitle, points);
    if (!WriteTextFileAtomic(path, text, &err)) {
        prompter().message(MsgKind::Error, err);
        return TExportResult::Failed;
    }
    if (writtenPath) *writtenPath = path;
    return TExportResult::Written;
}

}  // namespace curvalon
