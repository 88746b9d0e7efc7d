/*
 * Serves a time-series file as a table source. LoadTable reads the header (through the header
 * dialog when one is set), sizes the table and the row mask from NS and the channel count, and
 * fills it from one burst through ShowBurst. ShowBurst loads a burst into sdf only when another is
 * loaded and writes scaled texts for the table's rows. RowTexts later reads rows left in the file
 * from that same loaded burst, so BurstPosition and sdf.LoadedBurst must agree before a run.
 */
#include "data/SeriesSource.h"

#include <algorithm>

#include "data/CsvFile.h"
#include "data/DataTexts.h"
#include "data/ReadData.h"
#include "data/SeriesTexts.h"
#include "support/Prompter.h"

namespace curvalon {

bool TSeriesSource::LoadHeader(const std::string& FL, Progress* progress) {
    if (!sdf.ExecLoadHeader(FL, progress)) return false;
    bool changed = false;
    // With a dialog, its answer decides; without one, ConfirmHeader(false) loads burst 0 without
    // asking.
    if (HeaderDialog) return HeaderDialog(sdf, &changed);
    return sdf.ConfirmHeader(false);
}

bool TSeriesSource::LoadTable(TReadData& rd, Progress* progress) {
    if (!LoadHeader(rd.InputFile, progress)) return false;
    const long long NS = sdf.NS;
    long long rows = NS;
    rd.isDataSource = dsTable;
    // For example NS = 12000: Yes keeps 5000 rows in the table and leaves the rest in the file; No
    // keeps all 12000 unless NS × (Nch + 1) exceeds the cell limit.
    if (NS > kTableSampleLimit) {
        if (prompter().question(series_text::kLargeSeries)) {
            rd.isDataSource = dsFile;
            rows = kTableSampleLimit;
        } else if (static_cast<unsigned long long>(NS) * static_cast<unsigned long long>(sdf.Nch + 1) > kMaxTableCells) {
            // All rows would not fit in a table: they stay in the file after all.
            prompter().message(MsgKind::Error, data_text::kTableTooLarge);
            rd.isDataSource = dsFile;
            rows = kTableSampleLimit;
        }
    }
    // The mask always covers all NS samples, even when the table holds only 5000 rows.
    rd.Mask.assign(static_cast<std::size_t>(NS), rpUnset);
    TDataTable& t = rd.Table;
    t.SetColCount(sdf.Nch + 1);
    t.SetRowCount(rd.Ninit + static_cast<int>(rows));
    t.ResetForSource(rd.Ninit, true);
    for (int j = 0; j < sdf.Nch; ++j) {
        t.SetCell(j + 1, 1, sdf.ChItem[static_cast<std::size_t>(j)]);
        t.SetCell(j + 1, 2, sdf.ChScale[static_cast<std::size_t>(j)]);
    }
    rd.NumberOfRow = NS;
    // A BurstID beyond the file falls back to the first burst: BurstID 3 with Iteration 2 gives
    // position 1.
    const int position = rd.BurstID < sdf.Iteration ? rd.BurstID + 1 : 1;
    return ShowBurst(rd, position);
}

bool TSeriesSource::ShowBurst(TReadData& rd, int position) {
    if (position < 1 || position > sdf.Iteration) {
        prompter().message(MsgKind::Error, series_text::kNoSuchBurst);
        return false;
    }
    if (sdf.LoadedBurst != position - 1 && !sdf.LoadBlockData(position - 1)) return false;
    BurstPosition = position;
    std::fill(rd.Mask.begin(), rd.Mask.end(), rpUnset);
    TDataTable& t = rd.Table;
    // The row count set by LoadTable limits the fill, so at most min(NS, 5000) samples are
    // written.
    const int rows = t.RowCount() - rd.Ninit;
    for (int i = 0; i < rows; ++i) {
        const int r = i + rd.Ninit;
        t.SetCell(0, r, std::to_string(i + 1));
        for (int j = 0; j < sdf.Nch; ++j)
            t.SetCell(j + 1, r, sdf.ScaledText(j, sdf.DataInt[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)]));
    }
    rd.BurstID = static_cast<std::uint16_t>(position - 1);
    rd.SheetName = std::to_string(rd.BurstID);
    return true;
}

std::string TSeriesSource::BurstStartText() const { return FormatStamp(sdf.BurstStart(BurstPosition)); }

std::string TSeriesSource::RowStampText(long long row) const {
    return FormatStamp(sdf.SampleTime(BurstPosition, row));
}

void TSeriesSource::RowTexts(long long r, std::vector<std::string>& Str) const {
    if (r < 0 || r >= sdf.NS) return;
    // Column 0 (the row number) is left as it is; with 3 channels and 10 texts only columns 1 to 3
    // are set.
    const std::size_t n = std::min<std::size_t>(Str.size(), sdf.DataInt.size() + 1);
    for (std::size_t c = 1; c < n; ++c)
        Str[c] = sdf.ScaledText(static_cast<int>(c) - 1, sdf.DataInt[c - 1][static_cast<std::size_t>(r)]);
}

std::string TSeriesSource::HeaderButton(const TReadData& rd) {
    bool changed = false;
    if (HeaderDialog) HeaderDialog(sdf, &changed);
    // The dialog loads burst 0; a run over rows left in the file needs the burst shown.
    if (sdf.LoadedBurst != BurstPosition - 1 && BurstPosition <= sdf.Iteration) sdf.LoadBlockData(BurstPosition - 1);
    if (!changed || !prompter().question(series_text::kReloadAfterHeader)) return {};
    // The combined name carries the 0-based burst, as SheetName does.
    return JoinCombinedFileName(rd.InputFile, std::to_string(BurstPosition - 1));
}

void InstallSeriesLoaders(TReadData& rd, TSeriesSource& source) {
    // The lambdas hold source by reference, so source must outlive rd's loaders.
    auto load = [&source](TReadData& r, Progress* p) { return source.LoadTable(r, p); };
    rd.Loaders[fkSDF] = load;
    rd.Loaders[fkTSD] = load;
    rd.SeriesRowTexts = [&source](long long r, std::vector<std::string>& Str) { source.RowTexts(r, Str); };
}

}  // namespace curvalon
