#pragma once
// What the window and curvalon-cli hand to the secondary analyses (Kendall's test, the factor
// analysis of variance, the spline): the observations of the last run with their item names,
// and the spline dialog's fields read as numbers.
#include <string>
#include <vector>

#include "analyses/AnalysisInput.h"
#include "spline/Spline.h"

namespace curvalon {

class TAnalysis;

// The observations of the last run (y, the transformed x, the normalised weights and their
// sum, the item names of y and x1 … xm) in arrays of their own: a test that lets pending events
// run (Kendall's enumeration) keeps its data even if the window loads new observations
// meanwhile.
class TAnalysisObservations {
public:
    explicit TAnalysisObservations(const TAnalysis& a);
    TAnalysisObservations(const TAnalysisObservations&) = delete;
    TAnalysisObservations& operator=(const TAnalysisObservations&) = delete;
    const TAnalysisInput& input() const { return in_; }

private:
    std::vector<double> y_, x_, Wt_;
    TAnalysisInput in_;
};

// The spline dialog's settings as their texts.
struct TSplineFields {
    int method = smBayes;  // "計算方法": item 0 Bayesian, item 1 cubic
    std::string intervals;  // "小区間数："
    std::string points;     // "出力点数："
    std::string lower;      // "下限："
    std::string upper;      // "上限："
};

// Takes the fields into sp (method, ND, Np, XRmin, XRmax). A field that does not hold a number
// (a whole number for the two counts) is reported in an error box, named in *bad when given,
// and leaves sp as it was.
bool TakeSplineFields(const TSplineFields& f, TSpline& sp, TSplineField* bad = nullptr);

// A limit as the range fields show it: general format with 15 significant digits.
std::string SplineLimitText(double v);

}  // namespace curvalon
