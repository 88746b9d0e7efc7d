#include "analyses/FactorAnova.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "analyses/AnalysesTexts.h"
#include "data/CellText.h"
#include "support/CsvText.h"
#include "data/ReadData.h"
#include "regression/CalProb.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"
#include "support/TextFile.h"

namespace curvalon {

namespace tx = analyses_text;

namespace {

std::string factorName(int k) { return std::string(tx::kFactorPrefix).append(FormatInt(k)); }

void refuse(const std::string& text) { prompter().message(MsgKind::Error, text); }

// Whether the levels of every two factors meet in proportional weights, W_cd·W = W_c·W_d: the
// condition under which the main effects are orthogonal. One factor always is.
bool proportionalLevels(const TAnalysisInput& in, const std::vector<std::vector<double>>& breaks,
                        const std::vector<int>& lev, const std::vector<std::vector<double>>& Wkc,
                        double W) {
    const int m = in.m, n = in.n;
    for (int k = 0; k < m; ++k)
        for (int l = k + 1; l < m; ++l) {
            const std::size_t cl = breaks[l].size() + 1;
            std::vector<double> cross((breaks[k].size() + 1) * cl, 0.0);
            for (int j = 0; j < n; ++j) {
                const std::size_t at = static_cast<std::size_t>(j) * m;
                cross[static_cast<std::size_t>(lev[at + k]) * cl + lev[at + l]] += in.rawWeight(j);
            }
            for (std::size_t c = 0; c < breaks[k].size() + 1; ++c)
                for (std::size_t d = 0; d < cl; ++d) {
                    const double expected = Wkc[k][c] * Wkc[l][d] / W;
                    if (std::fabs(cross[c * cl + d] - expected) > 1e-12 * W) return false;
                }
        }
    return true;
}

struct TSequentialFit {
    std::vector<double> SS;  // per factor: the decrease of the residual sum of squares
    std::vector<int> df;     // per factor: the columns it adds that the factors before it lack
    double SSE = 0;          // residual sum of squares of the additive model
    long long rank = 0;      // columns of the additive model, intercept included
};

// Weighted least squares of y on the intercept and the level indicators (levels 1 … L_k of
// each factor, level 0 the reference), taken in factor order. Observations of the same
// combination of levels have the same row of the design: the fit runs on these cells with
// their weight sums and weighted means, and the scatter within the cells joins the residual.
// Columns are orthogonalised in order by modified Gram–Schmidt, twice each; a column with
// nothing left of it is one the factors before it already span.
TSequentialFit sequentialFit(const TAnalysisInput& in,
                             const std::vector<std::vector<double>>& breaks,
                             const std::vector<int>& lev) {
    const int m = in.m, n = in.n;
    std::map<std::vector<int>, std::size_t> index;
    std::vector<std::vector<int>> cellLevels;
    std::vector<double> cw, cy;
    std::vector<std::size_t> cellOf(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const auto first = lev.begin() + static_cast<std::ptrdiff_t>(j) * m;
        std::vector<int> key(first, first + m);
        auto [it, added] = index.try_emplace(key, cellLevels.size());
        if (added) {
            cellLevels.push_back(std::move(key));
            cw.push_back(0);
            cy.push_back(0);
        }
        cellOf[j] = it->second;
        cw[it->second] += in.rawWeight(j);
        cy[it->second] += in.rawWeight(j) * in.y[j];
    }
    const std::size_t cells = cellLevels.size();
    for (std::size_t c = 0; c < cells; ++c) cy[c] /= cw[c];
    TSequentialFit fit;
    for (int j = 0; j < n; ++j) {
        const double d = in.y[j] - cy[cellOf[j]];
        fit.SSE += in.rawWeight(j) * d * d;
    }
    std::vector<double> root(cells), r(cells);
    for (std::size_t c = 0; c < cells; ++c) {
        root[c] = std::sqrt(cw[c]);
        r[c] = root[c] * cy[c];
    }
    std::vector<std::vector<double>> Q;
    auto take = [&](std::vector<double> v) {
        double length = 0;
        for (double e : v) length += e * e;
        length = std::sqrt(length);
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& q : Q) {
                double d = 0;
                for (std::size_t c = 0; c < cells; ++c) d += q[c] * v[c];
                for (std::size_t c = 0; c < cells; ++c) v[c] -= d * q[c];
            }
        double left = 0;
        for (double e : v) left += e * e;
        left = std::sqrt(left);
        if (!(left > 1e-9 * length)) return -1.0;
        for (double& e : v) e /= left;
        double z = 0;
        for (std::size_t c = 0; c < cells; ++c) z += v[c] * r[c];
        for (std::size_t c = 0; c < cells; ++c) r[c] -= z * v[c];
        Q.push_back(std::move(v));
        return z * z;
    };
    take(root);
    for (int k = 0; k < m; ++k) {
        double ss = 0;
        int df = 0;
        for (std::size_t level = 1; level <= breaks[k].size(); ++level) {
            std::vector<double> v(cells, 0.0);
            for (std::size_t c = 0; c < cells; ++c)
                if (cellLevels[c][k] == static_cast<int>(level)) v[c] = root[c];
            const double z2 = take(std::move(v));
            if (z2 >= 0) {
                ss += z2;
                ++df;
            }
        }
        fit.SS.push_back(ss);
        fit.df.push_back(df);
    }
    for (double e : r) fit.SSE += e * e;
    fit.rank = static_cast<long long>(Q.size());
    return fit;
}

}  // namespace

TLevelGrid NewLevelGrid(int m) {
    TLevelGrid g;
    const int cols = std::max(0, m) + 1;
    g.cells.assign(10, std::vector<std::string>(static_cast<std::size_t>(cols)));
    g.cells[0][0] = tx::kLevelGridNo;
    for (int k = 1; k < cols; ++k) g.cells[0][k] = factorName(k);
    for (int r = 1; r < 10; ++r) g.cells[r][0] = FormatInt(r);
    return g;
}

TStringGrid NewAnovaGrid(int m) {
    const int rows = std::max(0, m) + 3;
    TStringGrid g(static_cast<std::size_t>(rows), std::vector<std::string>(6));
    for (int c = 0; c < 6; ++c) g[0][c] = tx::kAnovaHeaders[c];
    for (int k = 1; k <= m; ++k) g[k][0] = factorName(k);
    g[rows - 2][0] = tx::kAnovaErrorRow;
    g[rows - 1][0] = tx::kAnovaTotalRow;
    return g;
}

std::string LevelFileText(const TLevelGrid& grid) {
    std::string out;
    for (const auto& row : grid.cells) {
        for (std::size_t c = 1; c < row.size(); ++c) {
            if (c > 1) out += ',';
            out += row[c];
        }
        out += '\n';
    }
    return out;
}

std::string LevelFileName(const std::string& chosen) {
    const std::size_t slash = chosen.find_last_of("/\\");
    const std::size_t dot = chosen.find_last_of('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? chosen.substr(0, dot) : chosen) + tx::kAnovaFileExt;
}

bool SaveLevelFile(const std::string& path, const TLevelGrid& grid) {
    std::string err;
    if (!WriteTextFileAtomic(path, LevelFileText(grid), &err)) {
        refuse(tx::FillIn(tx::kLevelFileWriteFailed, {err}));
        return false;
    }
    return true;
}

bool ReadLevelFileText(std::string_view text, TLevelGrid& grid, std::string* error) {
    std::size_t pos = 0;
    std::string_view firstLine;
    NextLine(text, pos, firstLine);
    const std::string first(firstLine);
    const long long commas = std::count(first.begin(), first.end(), ',');
    // A column per factor, and there are at most kMaxExplanatory factors: a wider first line
    // would make every further line, even an empty one, a row of that many cells.
    if (commas + 1 > kMaxExplanatory) {
        if (error) *error = tx::FillIn(tx::kLevelFileTooManyFactors, {FormatInt(kMaxExplanatory)});
        return false;
    }
    const int count = static_cast<int>(commas) + 1;
    std::vector<std::string> header =
        grid.cells.empty() ? std::vector<std::string>() : grid.cells[0];
    header.resize(static_cast<std::size_t>(count) + 1);
    // Rows of empty cells are only counted until a value follows them: a file that ends in a
    // flood of empty lines gives the grid's usual nine rows, not a row per line.
    TStringGrid cells(1, std::move(header));
    long long emptyRows = 0;
    auto addRow = [&](std::vector<std::string> row) {
        row[0] = FormatInt(static_cast<long long>(cells.size()));
        cells.push_back(std::move(row));
    };
    std::string_view line;
    while (NextLine(text, pos, line)) {
        std::vector<std::string> row(static_cast<std::size_t>(count) + 1);
        bool any = false;
        for (int c = 1; c <= count; ++c) {
            row[c] = GetCSVStr(line, c);
            any = any || !row[c].empty();
        }
        if (!any) {
            ++emptyRows;
            continue;
        }
        if (static_cast<long long>(cells.size()) + emptyRows > kMaxLevelRows) {
            if (error) *error = tx::FillIn(tx::kLevelFileTooManyRows, {FormatInt(kMaxLevelRows)});
            return false;
        }
        for (; emptyRows > 0; --emptyRows) addRow(std::vector<std::string>(static_cast<std::size_t>(count) + 1));
        addRow(std::move(row));
    }
    for (; emptyRows > 0 && static_cast<long long>(cells.size()) <= kLevelValueRows; --emptyRows)
        addRow(std::vector<std::string>(static_cast<std::size_t>(count) + 1));
    grid.cells = std::move(cells);
    return true;
}

bool LoadLevelFile(const std::string& path, TLevelGrid& grid) {
    std::string err;
    const std::optional<std::string> text = ReadTextFile(path, &err);
    if (!text) {
        refuse(tx::FillIn(tx::kLevelFileReadFailed, {err}));
        return false;
    }
    if (!ReadLevelFileText(*text, grid, &err)) {
        refuse(tx::FillIn(tx::kLevelFileReadFailed, {err}));
        return false;
    }
    return true;
}

std::optional<TFactorAnova> ComputeFactorAnova(const TAnalysisInput& in, const TLevelGrid& grid) {
    const int m = in.m, n = in.n;
    TFactorAnova r;
    r.breaks.resize(static_cast<std::size_t>(m));
    // Break values, column by column, down to the first empty cell.
    for (int k = 1; k <= m; ++k) {
        auto& b = r.breaks[k - 1];
        for (int row = 1; row < grid.rows(); ++row) {
            const auto& cells = grid.cells[row];
            const std::string cell = k < static_cast<int>(cells.size()) ? cells[k] : std::string();
            if (TrimView(cell).empty()) break;
            const std::optional<double> v = ParseCellNumber(cell);
            if (!v) {
                refuse(tx::FillIn(tx::kAnovaNotNumber, {factorName(k), FormatInt(row), cell}));
                return std::nullopt;
            }
            b.push_back(*v);
        }
        if (b.empty()) {
            refuse(tx::FillIn(tx::kAnovaNoBreaks, {factorName(k)}));
            return std::nullopt;
        }
        for (std::size_t i = 1; i < b.size(); ++i) {
            if (!(b[i - 1] < b[i])) {
                refuse(tx::FillIn(tx::kAnovaNotAscending, {factorName(k)}));
                return std::nullopt;
            }
        }
    }

    double Ty = 0, Syy = 0;
    for (int j = 0; j < n; ++j) {
        const double w = in.rawWeight(j), y = in.y[j];
        r.W += w;
        Ty += w * y;
        Syy += w * y * y;
    }
    r.N = std::llround(r.W);

    // Weight sums and weighted sums of y per factor and level; the level of x is the index of
    // the first break value above it (a value equal to a break belongs to the level above).
    std::vector<std::vector<double>> Wkc(static_cast<std::size_t>(m)), Tkc(Wkc.size());
    for (int k = 1; k <= m; ++k) {
        const auto& b = r.breaks[k - 1];
        Wkc[k - 1].assign(b.size() + 1, 0.0);
        Tkc[k - 1].assign(b.size() + 1, 0.0);
        for (int j = 0; j < n; ++j) {
            const std::size_t c =
                static_cast<std::size_t>(std::upper_bound(b.begin(), b.end(), in.xAt(j, k)) - b.begin());
            const double w = in.rawWeight(j);
            Wkc[k - 1][c] += w;
            Tkc[k - 1][c] += w * in.y[j];
        }
        for (std::size_t c = 0; c < Wkc[k - 1].size(); ++c) {
            if (!(Wkc[k - 1][c] > 0)) {
                const std::string range =
                    c == 0          ? tx::FillIn(tx::kLevelBelow, {FormatGeneral(b[0])})
                    : c == b.size() ? tx::FillIn(tx::kLevelAbove, {FormatGeneral(b[c - 1])})
                                    : tx::FillIn(tx::kLevelBetween,
                                                 {FormatGeneral(b[c - 1]), FormatGeneral(b[c])});
                refuse(tx::FillIn(tx::kAnovaEmptyLevel,
                                  {factorName(k), FormatInt(static_cast<long long>(c) + 1), range}));
                return std::nullopt;
            }
        }
    }
    const double base = Ty * Ty / r.W;
    r.SST = Syy - base;
    // Levels of every observation, factor by factor.
    std::vector<int> lev(static_cast<std::size_t>(n) * static_cast<std::size_t>(m));
    for (int j = 0; j < n; ++j)
        for (int k = 1; k <= m; ++k) {
            const auto& b = r.breaks[k - 1];
            lev[static_cast<std::size_t>(j) * m + (k - 1)] =
                static_cast<int>(std::upper_bound(b.begin(), b.end(), in.xAt(j, k)) - b.begin());
        }
    r.balanced = proportionalLevels(in, r.breaks, lev, Wkc, r.W);
    double sumSS = 0;
    long long rank = 1;
    if (r.balanced) {
        // Every pair of factors meets in proportional numbers: the main effects are orthogonal
        // and each sum of squares is that of its factor alone.
        for (int k = 0; k < m; ++k) {
            double ss = 0;
            for (std::size_t c = 0; c < Wkc[k].size(); ++c) ss += Tkc[k][c] * Tkc[k][c] / Wkc[k][c];
            ss -= base;
            r.SS.push_back(ss);
            r.df.push_back(static_cast<int>(r.breaks[k].size()));
            sumSS += ss;
            rank += r.df.back();
        }
        r.SSE = r.SST - sumSS;
    } else {
        // Otherwise the effects overlap and SST − Σ SS_k is no residual at all: the additive
        // model is fitted by least squares and each factor gets what it adds to the factors
        // before it (sequential sums of squares, in factor order).
        const TSequentialFit fit = sequentialFit(in, r.breaks, lev);
        r.SS = fit.SS;
        r.df = fit.df;
        r.SSE = fit.SSE;
        rank = fit.rank;
    }
    for (int k = 0; k < m; ++k)
        r.MS.push_back(r.df[k] > 0 ? r.SS[k] / r.df[k] : std::numeric_limits<double>::quiet_NaN());
    // The error degrees of freedom are those of the model whose residual SSE is: the additive
    // model of the main effects.
    const double dfE = static_cast<double>(r.N) - static_cast<double>(rank);
    if (!(dfE > 0) || !(r.W > 0)) {
        refuse(tx::kAnovaNoErrorDf);
        return std::nullopt;
    }
    r.dfE = static_cast<long long>(dfE);
    r.dfT = r.N - 1;
    r.MSE = r.SSE / static_cast<double>(r.dfE);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    r.cells = NewAnovaGrid(m);
    const int dfEi = static_cast<int>(std::min<long long>(r.dfE, std::numeric_limits<int>::max()));
    for (int k = 0; k < m; ++k) {
        auto& row = r.cells[k + 1];
        row[1] = FormatGeneral(r.SS[k], 7);
        row[2] = FormatInt(r.df[k]);
        row[3] = FormatGeneral(r.MS[k], 5);
        double F = nan, P = nan;
        bool beyond = false;
        // A factor that adds nothing to the ones before it (its levels follow from theirs) has
        // no mean square; a zero residual leaves no F.
        if (r.df[k] == 0) row[3].clear();
        if (r.MSE > 0 && r.df[k] > 0) {
            F = r.MS[k] / r.MSE;
            row[4] = FormatGeneral(F, 5);
            try {
                beyond = F > PF(0.001, r.df[k], dfEi);
                if (beyond) {
                    row[5] = std::string(tx::kAnovaPBelow) + FormatGeneral(0.001, 3);
                    // The number behind "P<0.001", formed from the tail itself.
                    P = UpperTailF(F, r.df[k], static_cast<double>(r.dfE));
                } else {
                    P = QF(F, r.df[k], dfEi);
                    row[5] = FormatGeneral(P, 5);
                }
            } catch (const FpError&) {
                // Degrees of freedom beyond what the distribution functions reach.
                row[5].clear();
            }
        }
        r.F.push_back(F);
        r.P.push_back(P);
        r.beyond.push_back(beyond);
    }
    auto& err = r.cells[m + 1];
    err[1] = FormatGeneral(r.SSE, 5);
    err[2] = FormatInt(r.dfE);
    err[3] = FormatGeneral(r.MSE, 5);
    auto& tot = r.cells[m + 2];
    tot[1] = FormatGeneral(r.SST, 5);
    tot[2] = FormatInt(r.dfT);
    if (!r.balanced) {
        r.cells.emplace_back(6);
        r.cells.back()[0] = tx::kAnovaUnbalancedNote;
    }
    return r;
}

}  // namespace curvalon
