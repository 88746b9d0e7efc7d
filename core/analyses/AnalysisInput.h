#pragma once
// The observations of the last analysis run, as the secondary analyses read them.
#include <span>
#include <string>
#include <vector>

namespace curvalon {

struct TAnalysisInput {
    int n = 0;                   // observations
    int m = 0;                   // explanatory variables
    std::span<const double> y;   // n objective values
    std::span<const double> x;   // n·m values; observation j's xk at j·m + (k - 1)
    std::span<const double> Wt;  // n weights normalised to sum 1 (empty: every weight 1/n)
    double Wsum = 0;             // sum of the weights before normalisation (0 with empty Wt: n)
    std::string yName;                // item name of y
    std::vector<std::string> xNames;  // item names of x1 … xm

    double xAt(int j, int k) const { return x[static_cast<std::size_t>(j) * m + (k - 1)]; }
    // Weight of observation j as the weight definition gives it (normalised weight × sum).
    double rawWeight(int j) const {
        if (Wt.empty()) return 1.0;
        return Wt[static_cast<std::size_t>(j)] * Wsum;
    }
};

}  // namespace curvalon
