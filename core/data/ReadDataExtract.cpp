// Handing out the observations of a reading: the condition and index of each row, and the
// arrays of a whole extraction.
#include "data/ReadData.h"

#include <algorithm>
#include <cstring>

#include "data/DataTexts.h"
#include "data/ReadDataExtraction.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"

namespace curvalon {

using namespace readdata_detail;

bool TReadData::ExtractObservations(TObservationArrays& out, bool withIndex) {
    Extraction& e = *ex_;
    if (!e.active) ReadyReadData();
    e.n = 0;
    const int mm = m();
    const auto um = static_cast<std::size_t>(mm);
    const auto deliver = [&](long long r, double y, double w, const double* x) {
        if (r >= 0 && static_cast<std::size_t>(r) < Mask.size()) Mask[static_cast<std::size_t>(r)] = rpUsed;
        out.rowNo.push_back(static_cast<int>(r + 1));
        out.y.push_back(y);
        out.w.push_back(w);
        if (withIndex) out.indx.emplace_back();
        out.x.insert(out.x.end(), x, x + um);
    };

    // Rows need their texts for a condition or an index, and a formula that reads a value
    // before its row has computed it is evaluated row by row: get does both.
    if (e.exact || condOn_ || indexShown_ || XFunc.size() != um + 1 || C.size() != um + 1) {
        std::vector<double> xv(um + 1);
        std::vector<std::string> Str;
        std::string indx;
        for (long long k = 1; k <= nofdata; ++k) {
            double yv, wv;
            bool isErr = false;
            if (!get(k, yv, wv, xv, Str, indx, isErr)) {
                if (isErr) return false;
                continue;
            }
            const long long r = CandidateRow(k);
            if (r >= 0 && static_cast<std::size_t>(r) < Mask.size()) Mask[static_cast<std::size_t>(r)] = rpUsed;
            out.rowNo.push_back(static_cast<int>(r + 1));
            out.y.push_back(yv);
            out.w.push_back(wv);
            if (withIndex) out.indx.push_back(indx);
            out.x.insert(out.x.end(), xv.begin() + 1, xv.end());
        }
        return true;
    }

    bool direct = e.yDirect.kind != TDirect::None && e.wDirect.kind != TDirect::None;
    for (std::size_t i = 1; i <= um && direct; ++i) direct = e.xDirect[i].kind != TDirect::None;
    for (int j = 1; j <= Vmax && direct; ++j)
        direct = !isDefVar[static_cast<std::size_t>(j - 1)] || e.vDirect[static_cast<std::size_t>(j - 1)].kind != TDirect::None;

    if (direct) {
        // Every formula copies a value: the numbers of a row go straight into the arrays. zr and
        // cr are z and C as get leaves them after each observation.
        std::vector<double> zr(z), cr(C);
        bool any = false;
        const std::size_t nNum = e.numericCols.size();
        const bool streamed = isDataSource == dsFile && FLkind == fkCSV;
        const std::size_t stride = e.numbers.size();
        const long long lastRow = CandidateRow(nofdata);
        double* const vals = e.vals.data();
        constexpr std::size_t kBlock = 256;
        std::array<int, kBlock> rowBlock;
        std::array<double, kBlock> yBlock, wBlock;
        std::vector<double> xBlock(kBlock * um);
        std::size_t inBlock = 0;
        auto flush = [&] {
            out.rowNo.insert(out.rowNo.end(), rowBlock.begin(), rowBlock.begin() + inBlock);
            out.y.insert(out.y.end(), yBlock.begin(), yBlock.begin() + inBlock);
            out.w.insert(out.w.end(), wBlock.begin(), wBlock.begin() + inBlock);
            out.x.insert(out.x.end(), xBlock.begin(), xBlock.begin() + inBlock * um);
            if (withIndex) out.indx.resize(out.indx.size() + inBlock);
            inBlock = 0;
        };
        // The usual case: y, the x and the weight are columns of the file or numbers, and every
        // column is one the reader parses. A row's observation is then taken straight from its
        // numbers, and z and C are left as the general path leaves them.
        bool plain = streamed && e.readerSlot.size() == nNum;
        for (int j = 1; j <= Vmax && plain; ++j) plain = !isDefVar[static_cast<std::size_t>(j - 1)];
        for (std::size_t j = 0; j < nNum && plain; ++j) plain = e.readerSlot[j] >= 0;
        auto slotOf = [&](const TDirect& d) {
            if (!plain || d.kind != TDirect::LoadX) return -1;
            for (std::size_t j = 0; j < nNum; ++j)
                if (static_cast<std::uint32_t>(e.numericCols[j]) == d.idx) return e.readerSlot[j];
            return -1;
        };
        const int ySlot = slotOf(e.yDirect), wSlot = slotOf(e.wDirect);
        std::vector<int> xSlot(um + 1, -1);
        plain = plain && ySlot >= 0 && (wSlot >= 0 || e.wDirect.kind == TDirect::Constant);
        for (std::size_t i = 1; i <= um && plain; ++i) plain = (xSlot[i] = slotOf(e.xDirect[i])) >= 0;
        const double wConstant = e.wDirect.k;
        // Lines base .. base + got - 1 taken from the reader in one go: rows holds their numbers.
        const double* rows = nullptr;
        long long base = 0, got = 0;
        for (long long k = 1; k <= nofdata; ++k) {
            const long long r = CandidateRow(k);
            if (maskedRow(Mask, r)) continue;
            if (streamed && r >= base + got) {
                // The lines up to r are passed over as fetchRow would; then as many lines as
                // the reader has parsed are taken at once.
                while (e.streaming && e.idPresRow < r) {
                    if (!e.reader.skip()) e.streaming = false;
                    ++e.idPresRow;
                }
                base = r;
                got = e.streaming && e.idPresRow == r
                          ? static_cast<long long>(e.reader.readNumberRows(static_cast<std::size_t>(lastRow - r + 1), rows))
                          : 0;
                e.idPresRow += got;
            }
            bool ok = true;
            if (plain && r >= base && r < base + got) {
                const double* line = rows + static_cast<std::size_t>(r - base) * stride;
                for (std::size_t j = 0; j < nNum && ok; ++j)
                    ok = usable(line[e.readerSlot[j]], r, e.numericCols[j]);
                if (!ok) continue;
                for (std::size_t j = 0; j < nNum; ++j)
                    zr[static_cast<std::size_t>(e.numericCols[j])] = line[e.readerSlot[j]];
                cr[0] = line[ySlot];
                for (std::size_t i = 1; i <= um; ++i) cr[i] = line[xSlot[i]];
                if (r >= 0 && static_cast<std::size_t>(r) < Mask.size()) Mask[static_cast<std::size_t>(r)] = rpUsed;
                rowBlock[inBlock] = static_cast<int>(r + 1);
                yBlock[inBlock] = cr[0];
                wBlock[inBlock] = wSlot >= 0 ? line[wSlot] : wConstant;
                std::copy_n(cr.data() + 1, um, xBlock.data() + inBlock * um);
                if (++inBlock == kBlock) flush();
                any = true;
                continue;
            }
            if (r >= base && r < base + got) {
                const double* line = rows + static_cast<std::size_t>(r - base) * stride;
                for (std::size_t j = 0; j < nNum && ok; ++j) {
                    const double v = e.readerSlot[j] >= 0 ? line[e.readerSlot[j]] : static_cast<double>(r + 1);
                    ok = usable(v, r, e.numericCols[j]);
                    vals[j] = v;
                }
            } else {
                ok = fetchRow(r, nullptr, vals);
            }
            if (!ok) continue;
            for (std::size_t j = 0; j < nNum; ++j) zr[static_cast<std::size_t>(e.numericCols[j])] = vals[j];
            for (int j = 1; j <= Vmax; ++j)
                if (isDefVar[static_cast<std::size_t>(j - 1)])
                    zr[static_cast<std::size_t>(Cmax + j)] = directValue(e.vDirect[static_cast<std::size_t>(j - 1)], zr.data(), cr.data());
            cr[0] = directValue(e.yDirect, zr.data(), cr.data());
            for (std::size_t i = 1; i <= um; ++i) cr[i] = directValue(e.xDirect[i], zr.data(), cr.data());
            // Gathered in blocks and appended block by block: a call per row and array would
            // cost as much as the rest of the row.
            if (r >= 0 && static_cast<std::size_t>(r) < Mask.size()) Mask[static_cast<std::size_t>(r)] = rpUsed;
            rowBlock[inBlock] = static_cast<int>(r + 1);
            yBlock[inBlock] = cr[0];
            wBlock[inBlock] = directValue(e.wDirect, zr.data(), cr.data());
            std::copy_n(cr.data() + 1, um, xBlock.data() + inBlock * um);
            if (++inBlock == kBlock) flush();
            any = true;
        }
        flush();
        z = std::move(zr);
        C = std::move(cr);
        if (any) engine_.isError = false;  // as the batch leaves it
        return true;
    }

    // Blocks evaluated by the batch, without the rows' texts.
    const std::size_t W = z.size();
    const std::size_t M = C.size();
    for (long long k = 1; k <= nofdata; k += static_cast<long long>(e.n)) {
        prepareBlock(k, false);
        evaluateBlock();
        for (std::size_t j = 0; j < e.alive.size(); ++j) {
            const long long r = CandidateRow(e.k0 + static_cast<long long>(e.alive[j]));
            deliver(r, e.cw[j * M], e.wt[j], e.cw.data() + j * M + 1);
        }
        if (!e.alive.empty()) {
            const std::size_t last = e.alive.size() - 1;
            std::copy_n(e.zw.data() + last * W, W, z.begin());
            std::copy_n(e.cw.data() + last * M, M, C.begin());
        }
    }
    e.n = 0;  // get prepares its own blocks, with texts
    return true;
}

}  // namespace curvalon
