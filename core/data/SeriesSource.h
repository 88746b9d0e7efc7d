#pragma once
// A time-series file (SDF or TSD) as the source of the read-settings dialog: the header is read
// and shown in the header dialog, one burst at a time fills the table, the burst scroll bar
// picks another, and rows left in the file are read from the loaded burst during a run.
#include <functional>
#include <string>
#include <vector>

#include "data/SdfFile.h"

namespace curvalon {

class TReadData;
class Progress;

class TSeriesSource {
public:
    TSDFdata sdf;

    // The header dialog, shown after the header was read: true when the user pressed "読込み"
    // and burst 0 loaded (TSDFdata::ConfirmHeader does both); *changed tells whether the user
    // edited the header. Without one, the header is taken as read.
    std::function<bool(TSDFdata&, bool* changed)> HeaderDialog;

    // The burst shown, 1 .. Iteration (the scroll bar's position).
    int BurstPosition = 1;

    // LoadHeader with a file name: reads the header and shows the header dialog.
    bool LoadHeader(const std::string& FL, Progress* progress = nullptr);

    // Fills the table of rd for rd.InputFile: the header, the 5000-sample question, the columns
    // with item names and units, burst BurstID (the first when the file has fewer).
    bool LoadTable(TReadData& rd, Progress* progress = nullptr);
    // Moving the burst scroll bar: loads the burst and refills the rows; false (the table as it
    // was) when it does not load.
    bool ShowBurst(TReadData& rd, int position);

    // The scroll bar is shown only for more than one burst.
    bool ScrollVisible() const { return sdf.Iteration > 1; }
    // The start-time field of the time-series tab.
    std::string BurstStartText() const;
    // The third status panel for data row `row` of the current burst.
    std::string RowStampText(long long row) const;
    // The texts of data row r for a run that reads the source itself.
    void RowTexts(long long r, std::vector<std::string>& Str) const;

    // The "Header" button: shows the header dialog again; when the header was changed there
    // and the user agrees to read the file again, returns the combined name to open (the file
    // and the current burst), else an empty text.
    std::string HeaderButton(const TReadData& rd);
};

// Installs the SDF and TSD loaders of rd (and its reader of rows left in the file).
void InstallSeriesLoaders(TReadData& rd, TSeriesSource& source);

}  // namespace curvalon
