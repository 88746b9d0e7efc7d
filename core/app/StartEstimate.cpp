/*
 * Runs the start-value search from the analysis. It copies the current equation into the fit
 * state, reads the initial-value grid into seeds and constants, calls EstimateStartValues, and
 * writes the values found back into the grid's free rows.
 */
#include "app/StartEstimate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/Analysis.h"
#include "support/Prompter.h"

namespace curvalon {

TStartResult EstimateInitialValues(TAnalysis& a, Progress& progress, const TStartOptions& options) {
    TStartResult res;
    TAnalysisState& s = a.s;
    if (s.NS <= 0 || a.eq.idEq < 2) {
        res.reason = start_text::kNeedsData;
        prompter().message(MsgKind::Error, res.reason);
        return res;
    }
    // The model as the run would take it.
    s.idEq = a.eq.idEq;
    s.Equ = a.eq.Equ;
    s.NC = a.eq.NC;
    s.DerivFunc = a.eq.DerivFunc;
    s.DerivFunc.resize(static_cast<std::size_t>(s.NC));
    if (s.ni != a.eq.ni) {
        res.reason = start_text::kNotFound;
        prompter().message(MsgKind::Error, res.reason);
        return res;
    }
    // Constants keep what the grid says; a free coefficient's text only seeds the search.
    std::vector<double> given(static_cast<std::size_t>(s.NC), 1.0);
    s.ConstChecked.assign(static_cast<std::size_t>(s.NC), false);
    for (int k = 0; k < s.NC && k < static_cast<int>(a.initGrid.size()); ++k) {
        const TInitRow& row = a.initGrid[static_cast<std::size_t>(k)];
        s.ConstChecked[static_cast<std::size_t>(k)] = row.constant;
        if (row.constant) {
            const auto v = ReadNumberField(row.init);
            if (!v) {
                res.reason = "C" + std::to_string(k);
                // The reason holds only the row's name, because ReadNumberField has already shown
                // its box.
                return res;
            }
            given[static_cast<std::size_t>(k)] = *v;
        } else {
            char* end = nullptr;
            const double v = std::strtod(row.init.c_str(), &end);
            if (end != row.init.c_str() && *end == '\0' && std::isfinite(v))
                given[static_cast<std::size_t>(k)] = v;
        }
    }
    res = EstimateStartValues(s, given, &progress, options);
    // Pads the constant flags back to one per grid row, with false past NC.
    s.ConstChecked.resize(a.initGrid.size(), false);
    if (!res.ok) {
        if (!res.cancelled) prompter().message(MsgKind::Error, res.reason);
        return res;
    }
    for (int k = 0; k < s.NC; ++k) {
        TInitRow& row = a.initGrid[static_cast<std::size_t>(k)];
        if (row.constant) continue;
        char buf[40];
        // The estimate is rounded to the 15 significant digits the grid shows and read back, so
        // res.C equals what a later run reads from the grid.
        std::snprintf(buf, sizeof buf, "%.15g", res.C[static_cast<std::size_t>(k)]);
        row.init = buf;
        res.C[static_cast<std::size_t>(k)] = std::strtod(buf, nullptr);
    }
    return res;
}

}  // namespace curvalon
