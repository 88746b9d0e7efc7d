#pragma once
// Helpers for the data-input tests: a read-data object over a file, and one whole extraction
// run collected into plain records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/support/SupportTestUtil.h"
#include "data/ReadData.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"

namespace curvalon::testutil {

inline std::string DataFixture(const std::string& name) {
    return std::string(CURVALON_TEST_DATA) + "/data/" + name;
}

struct Obs {
    long long row;  // 1-based row number from Str[0]
    double y, w;
    std::vector<double> x;  // x1 .. xm
    std::string indx;
    bool operator==(const Obs&) const = default;
};

struct Run {
    std::vector<Obs> obs;
    bool stopped = false;  // a get returned isErr
};

// What the run driver does: every candidate in order, the mask kept up to date.
inline Run Extract(TReadData& rd) {
    Run run;
    for (auto& p : rd.Mask)
        if (p == rpUsed) p = rpSkip;
    rd.ReadyReadData();
    std::vector<double> x(static_cast<std::size_t>(rd.m()) + 1);
    std::vector<std::string> Str(static_cast<std::size_t>(rd.Table.ColCount()));
    std::string indx;
    for (long long k = 1; k <= rd.nofdata; ++k) {
        double y = 0, w = 0;
        bool isErr = false;
        if (rd.get(k, y, w, x, Str, indx, isErr)) {
            const long long row = std::stoll(Str[0]);
            if (static_cast<std::size_t>(row - 1) < rd.Mask.size()) rd.Mask[static_cast<std::size_t>(row - 1)] = rpUsed;
            run.obs.push_back({row, y, w, std::vector<double>(x.begin() + 1, x.begin() + 1 + rd.m()), indx});
        } else if (isErr) {
            run.stopped = true;
            break;
        }
    }
    rd.EndReadData();
    return run;
}

// Opens a file as the dialog's OpenDataFile does before it shows the dialog.
inline bool Open(TReadData& rd, const std::string& path) {
    std::vector<long long> none;
    return rd.OpenSource(path, none);
}

inline std::vector<long long> Rows(const Run& r) {
    std::vector<long long> v;
    for (const auto& o : r.obs) v.push_back(o.row);
    return v;
}

}  // namespace curvalon::testutil
