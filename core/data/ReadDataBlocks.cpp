// Preparing the candidates of a reading block by block: their texts read, their values
// evaluated by the batch replay.
#include "data/ReadData.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "data/CsvFile.h"
#include "data/CsvLineSource.h"
#include "data/DataTexts.h"
#include "data/ReadDataExtraction.h"
#include "formula/FormulaEngine.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {

using namespace readdata_detail;

// ---- Extraction -------------------------------------------------------------------------------
//
// Candidates are prepared in blocks: the texts of up to B rows are read (from the table or the
// streamed file), the needed columns parsed, and the variables, y, the xi and the weight are
// evaluated for the whole block by the engine's batch replay. The condition and the index,
// whose failures reach the caller of get and whose messages must come one row at a time, are
// evaluated in get itself.
//
// The batch gives the same values as row-by-row evaluation as long as no formula reads a value
// before this row has computed it (a coefficient Ck in the objective or in an xi formula with
// k >= i, or a later variable in a variable definition): then the value would be the previous
// row's, and such settings are evaluated row by row with the persistent z and C.

namespace {
bool namesLaterVariable(std::string_view f, int Cmax, int j) {
    // X(Cmax + i) for i >= j, written directly by the user.
    for (std::size_t p = 0; p < f.size(); ++p) {
        if (f[p] != 'X' || p + 1 >= f.size() || f[p + 1] < '0' || f[p + 1] > '9') continue;
        if (p > 0 && std::strchr("()*/-+^,", f[p - 1]) == nullptr) continue;
        long long k = 0;
        std::size_t q = p + 1;
        while (q < f.size() && f[q] >= '0' && f[q] <= '9' && k < 1000000) k = k * 10 + (f[q++] - '0');
        if (k >= static_cast<long long>(Cmax) + j) return true;
    }
    return false;
}



// Whether a formula compiles to one load of an X or C value or of a constant, which then is
// what Func gives, bit for bit, without any fault: "X3", "(X3)", "C0", "1", "2.5".
TDirect directForm(FormulaEngine& engine, const std::string& f, std::size_t nx, std::size_t nc) {
    TDirect d;
    int result = -1;
    const std::vector<SlotOp> ops = engine.SlotProgram(f, nx, nc, result);
    // Slot 0 keeps its value from one evaluation to the next, so a load into it is no copy.
    if (ops.size() != 1 || ops[0].a != result || result == 0) return d;
    switch (ops[0].kind) {
    case SlotOp::LoadX:
        if (ops[0].idx < nx) d = {TDirect::LoadX, ops[0].idx, 0};
        break;
    case SlotOp::LoadC:
        if (ops[0].idx < nc) d = {TDirect::LoadC, ops[0].idx, 0};
        break;
    case SlotOp::LoadK: d = {TDirect::Constant, 0, ops[0].k}; break;
    default: break;
    }
    return d;
}

void fillFromTable(const TDataTable& t, int gridRow, int Cmax, std::vector<std::string>& Str) {
    if (gridRow < 0 || gridRow >= t.RowCount()) {
        for (int c = 1; c <= Cmax; ++c) Str[static_cast<std::size_t>(c)].clear();
        return;
    }
    const auto& row = t.Row(gridRow);
    for (int c = 1; c <= Cmax; ++c) {
        auto& s = Str[static_cast<std::size_t>(c)];
        if (static_cast<std::size_t>(c) < row.size())
            s = row[static_cast<std::size_t>(c)];
        else
            s.clear();
    }
}

}  // namespace

void TReadData::noteOverRange(double v, long long r, int c) {
    if (overRange_.rows++ == 0) overRange_ = {1, r + 1, c, v};
}

void TReadData::ReadyReadData() {
    Extraction& e = *ex_;
    overRange_ = {};
    e.reader.close();
    e.streaming = false;
    e.idPresRow = 0;
    e.k0 = 0;
    e.n = 0;
    e.active = true;
    const std::size_t W = static_cast<std::size_t>(Cmax) + 1;
    e.B = std::clamp<std::size_t>(65536 / W, 1, 256);
    e.numericCols.clear();
    for (int c = 0; c <= Cmax && static_cast<std::size_t>(c) < isData.size(); ++c)
        if (isData[static_cast<std::size_t>(c)]) e.numericCols.push_back(c);
    e.vals.assign(e.numericCols.size(), 0.0);
    bool stale = forceRowByRow || NamesCoefficientFrom(YFunc, 0);
    for (int j = 1; j <= Vmax && !stale; ++j)
        stale = NamesCoefficientFrom(VFunc[static_cast<std::size_t>(j - 1)], 0) ||
                namesLaterVariable(VFunc[static_cast<std::size_t>(j - 1)], Cmax, j);
    for (int i = 1; i <= m() && !stale && static_cast<std::size_t>(i) < XFunc.size(); ++i)
        stale = NamesCoefficientFrom(XFunc[static_cast<std::size_t>(i)], i);
    e.exact = stale;
    // Formulas that only copy a value (a column as it is, a weight of 1) are recognised once.
    e.vDirect.assign(VFunc.size(), TDirect{});
    e.xDirect.assign(XFunc.size(), TDirect{});
    e.yDirect = e.wDirect = TDirect{};
    if (!e.exact) {
        const std::size_t nx = z.size(), nc = C.size();
        for (int j = 1; j <= Vmax && static_cast<std::size_t>(j) <= VFunc.size(); ++j)
            if (isDefVar[static_cast<std::size_t>(j - 1)])
                e.vDirect[static_cast<std::size_t>(j - 1)] = directForm(engine_, VFunc[static_cast<std::size_t>(j - 1)], nx, nc);
        e.yDirect = directForm(engine_, YFunc, nx, nc);
        for (std::size_t i = 1; i < XFunc.size(); ++i) e.xDirect[i] = directForm(engine_, XFunc[i], nx, nc);
        e.wDirect = directForm(engine_, WtFunc, nx, nc);
    }
    if (isDataSource == dsFile && FLkind == fkCSV) {
        // The reader parses the needed columns of the streamed rows (on several threads for a
        // large file); the label column 0 is the row number, not a field of the line.
        TCsvRowReader::Options o = StreamOptions;
        o.maxField = static_cast<std::size_t>(std::max(Cmax, 0));
        o.numberCols.clear();
        e.readerSlot.assign(e.numericCols.size(), -1);
        for (std::size_t j = 0; j < e.numericCols.size(); ++j) {
            if (e.numericCols[j] < 1) continue;
            e.readerSlot[j] = static_cast<int>(o.numberCols.size());
            o.numberCols.push_back(e.numericCols[j]);
        }
        e.numbers.assign(o.numberCols.size(), kNotANumberCell);
        std::string err;
        if (e.reader.open(InputFile, std::move(o), &err))
            e.streaming = true;
        else
            prompter().message(MsgKind::Error, err);
    }
}

void TReadData::EndReadData() {
    Extraction& e = *ex_;
    e.reader.close();
    e.streaming = false;
    e.active = false;
    e.n = 0;
    // Give the block memory back: a run of a wide table may have used a lot.
    e.str = {};
    e.zw = {};
    e.cw = {};
    e.tmp = {};
    e.wt = {};
    e.scratch = {};
}

bool TReadData::fetchRow(long long r, std::vector<std::string>* S, double* vals) {
    Extraction& e = *ex_;
    const std::size_t width = static_cast<std::size_t>(Cmax) + 1;
    bool parsed = false;                                // the reader gave the numbers of the streamed row
    const std::vector<std::string>* texts = S;          // the row's texts, when it has them
    const std::vector<std::string>* cells = nullptr;    // else the table's row, when it has one
    if (S) {
        if (S->size() < width) S->resize(width);
        (*S)[0] = std::to_string(r + 1);
    }
    if (isDataSource == dsTable) {
        const int gridRow = static_cast<int>(std::min<long long>(r + Ninit, 1LL << 30));
        if (S)
            fillFromTable(Table, gridRow, Cmax, *S);
        else if (gridRow >= 0 && gridRow < Table.RowCount())
            cells = &Table.Row(gridRow);
    } else if (FLkind == fkCSV) {
        if (S)
            for (int c = 1; c <= Cmax; ++c) (*S)[static_cast<std::size_t>(c)].clear();
        while (e.streaming && e.idPresRow < r) {
            if (!e.reader.skip()) e.streaming = false;
            ++e.idPresRow;
        }
        if (e.streaming && e.idPresRow == r) {
            if (S ? e.reader.read(*S, e.numbers.data()) : e.reader.readNumbers(e.numbers.data()))
                parsed = true;
            else
                e.streaming = false;
            ++e.idPresRow;
        }
    } else {
        std::vector<std::string>& T = S ? *S : e.scratch;
        if (T.size() < width) T.resize(width);
        for (int c = 1; c <= Cmax; ++c) T[static_cast<std::size_t>(c)].clear();
        if (SeriesRowTexts) SeriesRowTexts(r, T);
        texts = &T;
    }
    for (std::size_t j = 0; j < e.numericCols.size(); ++j) {
        const auto c = static_cast<std::size_t>(e.numericCols[j]);
        double v;
        if (c == 0) {
            // The row number, which Str[0] holds in decimal.
            v = static_cast<double>(r + 1);
        } else if (parsed && e.readerSlot[j] >= 0) {
            v = e.numbers[static_cast<std::size_t>(e.readerSlot[j])];
        } else if (texts) {
            v = ParseCellNumber((*texts)[c]).value_or(kNotANumberCell);
        } else if (cells && c < cells->size()) {
            v = ParseCellNumber((*cells)[c]).value_or(kNotANumberCell);
        } else {
            v = kNotANumberCell;  // an empty cell
        }
        if (!usable(v, r, static_cast<int>(c))) return false;
        vals[j] = v;
    }
    return true;
}

void TReadData::prepareBlock(long long k, bool texts) {
    Extraction& e = *ex_;
    const std::size_t W = z.size();
    e.k0 = k;
    e.n = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(e.B), nofdata - k + 1));
    e.texts = texts;
    if (texts && e.str.size() < e.n) e.str.resize(e.n);
    e.state.assign(e.n, Extraction::stDropped);
    e.pos.assign(e.n, 0);
    e.alive.clear();
    e.zw.resize(e.n * W);
    for (std::size_t s = 0; s < e.n; ++s) {
        const long long r = CandidateRow(e.k0 + static_cast<long long>(s));
        if (maskedRow(Mask, r)) {
            e.state[s] = Extraction::stMasked;
            continue;
        }
        if (!fetchRow(r, texts ? &e.str[s] : nullptr, e.vals.data())) continue;
        double* zr = e.zw.data() + e.alive.size() * W;
        std::copy(z.begin(), z.end(), zr);
        for (std::size_t j = 0; j < e.numericCols.size(); ++j) zr[e.numericCols[j]] = e.vals[j];
        e.pos[s] = static_cast<std::uint32_t>(e.alive.size());
        e.alive.push_back(s);
        e.state[s] = Extraction::stPending;
    }
}

void TReadData::evaluateBlock() {
    Extraction& e = *ex_;
    const std::size_t W = z.size();
    const std::size_t M = C.size();
    std::size_t na = e.alive.size();
    e.cw.resize(na * M);
    for (std::size_t j = 0; j < na; ++j) std::copy(C.begin(), C.end(), e.cw.data() + j * M);
    // Evaluates f for the alive rows into column col of dst (row width dw); rows that fail are
    // dropped.
    auto stage = [&](const std::string& f, const TDirect& d, double* dst, std::size_t dw, std::size_t col) {
        if (d.kind != TDirect::None) {
            for (std::size_t j = 0; j < na; ++j) dst[j * dw + col] = directValue(d, e.zw.data() + j * W, e.cw.data() + j * M);
            engine_.isError = false;  // as the batch leaves it
            return;
        }
        e.tmp.resize(na);
        e.dead.assign(na, 0);
        bool anyDead = false;
        std::size_t i = 0;
        while (i < na) {
            const std::size_t got = engine_.FuncBatch(
                f, na - i, VarColumns::rows(e.zw.data() + i * W, W, static_cast<std::ptrdiff_t>(W)),
                VarColumns::rows(e.cw.data() + i * M, M, static_cast<std::ptrdiff_t>(M)), e.tmp.data() + i);
            i += got;
            if (i < na) {
                e.dead[i++] = 1;
                anyDead = true;
            }
        }
        for (std::size_t j = 0; j < na; ++j)
            if (!e.dead[j]) dst[j * dw + col] = e.tmp[j];
        if (!anyDead) return;
        std::size_t w = 0;
        for (std::size_t j = 0; j < na; ++j) {
            if (e.dead[j]) {
                e.state[e.alive[j]] = Extraction::stDropped;
                continue;
            }
            if (w != j) {
                std::copy_n(e.zw.data() + j * W, W, e.zw.data() + w * W);
                std::copy_n(e.cw.data() + j * M, M, e.cw.data() + w * M);
                if (dst != e.zw.data() && dst != e.cw.data()) dst[w * dw + col] = dst[j * dw + col];
                e.alive[w] = e.alive[j];
            }
            ++w;
        }
        na = w;
        e.alive.resize(na);
    };
    const TDirect none;
    for (int j = 1; j <= Vmax && na > 0; ++j)
        if (isDefVar[static_cast<std::size_t>(j - 1)])
            stage(VFunc[static_cast<std::size_t>(j - 1)], e.vDirect[static_cast<std::size_t>(j - 1)], e.zw.data(), W,
                  static_cast<std::size_t>(Cmax + j));
    if (na > 0) stage(YFunc, e.yDirect, e.cw.data(), M, 0);
    // The compiled x formulas are those of the last BeginReadData: m may have changed since
    // (a dialog changed it and was cancelled).
    const int compiledX = std::min(m(), static_cast<int>(XFunc.size()) - 1);
    for (int i = 1; i <= compiledX && na > 0; ++i)
        stage(XFunc[static_cast<std::size_t>(i)],
              static_cast<std::size_t>(i) < e.xDirect.size() ? e.xDirect[static_cast<std::size_t>(i)] : none,
              e.cw.data(), M, static_cast<std::size_t>(i));
    e.wt.assign(na, 0.0);
    if (na > 0) stage(WtFunc, e.wDirect, e.wt.data(), 1, 0);
    for (std::size_t j = 0; j < na; ++j) {
        e.pos[e.alive[j]] = static_cast<std::uint32_t>(j);
        e.state[e.alive[j]] = Extraction::stOk;
    }
}

bool TReadData::get(long long k, double& y, double& Wt, std::vector<double>& x, std::vector<std::string>& Str,
                    std::string& indx, bool& isErr) {
    isErr = false;
    if (k < 1 || k > nofdata) return false;
    Extraction& e = *ex_;
    if (!e.active) ReadyReadData();
    // As many x as were compiled (m may have changed since BeginReadData).
    const int mm = std::min({m(), static_cast<int>(XFunc.size()) - 1, static_cast<int>(C.size()) - 1});
    const std::size_t W = z.size();
    const std::size_t M = C.size();

    if (k < e.k0 || k >= e.k0 + static_cast<long long>(e.n) || !e.texts) {
        prepareBlock(k, true);
        if (!e.exact) evaluateBlock();
    }

    // ---- Deliver candidate k.
    const std::size_t s = static_cast<std::size_t>(k - e.k0);
    const long long r = CandidateRow(k);
    if (e.state[s] == Extraction::stMasked || maskedRow(Mask, r)) return false;
    if (Str.size() < static_cast<std::size_t>(Cmax) + 1) Str.resize(static_cast<std::size_t>(Cmax) + 1);
    for (int c = 0; c <= Cmax; ++c) std::swap(Str[static_cast<std::size_t>(c)], e.str[s][static_cast<std::size_t>(c)]);
    if (x.size() < static_cast<std::size_t>(mm) + 1) x.resize(static_cast<std::size_t>(mm) + 1);

    double w = 0;
    if (e.exact) {
        if (e.state[s] != Extraction::stPending) return false;
        const double* zr = e.zw.data() + e.pos[s] * W;
        for (int c : e.numericCols) z[static_cast<std::size_t>(c)] = zr[c];
        try {
            for (int j = 1; j <= Vmax; ++j)
                if (isDefVar[static_cast<std::size_t>(j - 1)])
                    z[static_cast<std::size_t>(Cmax + j)] = engine_.Func(VFunc[static_cast<std::size_t>(j - 1)], z, C);
            C[0] = engine_.Func(YFunc, z, C);
        } catch (const FormulaError&) {
            return false;
        }
        for (int i = 1; i <= mm; ++i) {
            try {
                C[static_cast<std::size_t>(i)] = engine_.Func(XFunc[static_cast<std::size_t>(i)], z, C);
            } catch (const FormulaError&) {
                return false;
            }
            if (engine_.isError && prompter().question(data_text::kStopCalculation)) {
                isErr = true;
                return false;
            }
        }
        try {
            w = engine_.Func(WtFunc, z, C);
        } catch (const FormulaError&) {
            return false;
        }
    } else {
        if (e.state[s] != Extraction::stOk) return false;
        std::copy_n(e.zw.data() + e.pos[s] * W, W, z.begin());
        std::copy_n(e.cw.data() + e.pos[s] * M, M, C.begin());
        w = e.wt[e.pos[s]];
    }
    y = C[0];
    for (int i = 1; i <= mm; ++i) x[static_cast<std::size_t>(i)] = C[static_cast<std::size_t>(i)];
    Wt = w;

    if (condOn_) {
        x[0] = y;
        if (!engine_.isConditional(Discriminant, Str, z, x, isErr)) return false;
    }
    if (indexShown_) {
        if (!IndexFunc.empty()) {
            const double v = engine_.Func(IndexFunc, z, C);
            if (engine_.isError && !prompter().question(data_text::kIndexConvertError)) {
                isErr = true;
                return false;
            }
            indx = FormatFixed(v, IndexDecimals);
        } else {
            indx = Indxcol >= 0 && static_cast<std::size_t>(Indxcol) < Str.size() ? Str[static_cast<std::size_t>(Indxcol)]
                                                                                 : std::string();
        }
    } else {
        indx.clear();
    }
    return true;
}

}  // namespace curvalon
