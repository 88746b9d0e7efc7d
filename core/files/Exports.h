#pragma once
// Text exports of the results: table text, the results summary.
#include <string>

#include "regression/FitState.h"

namespace curvalon {

class TAnalysis;

namespace export_text {
inline constexpr const char* kEquationLabel = "回帰式\t";
inline constexpr const char* kAnovaLabel = "分散分析ANOVA";
inline constexpr const char* kCrLf = "\r\n";
}  // namespace export_text

// Every row of a grid, fixed rows and columns included: cells joined by a tab, every row (the
// last too) ended by CR LF.
std::string TableText(const TTextGrid& grid);

// The result page's "コピー": the equation entry (with "(m=…)" for models 0 and 1), the read
// settings summary, the goodness-of-fit, analysis-of-variance and coefficient tables.
std::string ResultsSummaryText(TAnalysis& a);

}  // namespace curvalon
