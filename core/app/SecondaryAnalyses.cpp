/*
 * Prepares the inputs for the secondary analyses. The observations constructor copies the last
 * run's arrays into members and hands them to the analysis input. TakeSplineFields reads the
 * spline dialog's texts through ReadCountField and ReadNumberField, and writes to the spline
 * record only after every field has been read.
 */
#include "app/SecondaryAnalyses.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "app/Analysis.h"
#include "app/AppTexts.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {

TAnalysisObservations::TAnalysisObservations(const TAnalysis& a) {
    const TAnalysisState& s = a.s;
    const auto n = static_cast<std::size_t>(std::max(s.NS, 0));
    const auto m = static_cast<std::size_t>(std::max<int>(s.ni, 0));
    y_.assign(s.y.begin(), s.y.begin() + static_cast<std::ptrdiff_t>(std::min(n, s.y.size())));
    x_.assign(s.x.begin(), s.x.begin() + static_cast<std::ptrdiff_t>(std::min(n * m, s.x.size())));
    Wt_.assign(s.Wt.begin(), s.Wt.begin() + static_cast<std::ptrdiff_t>(std::min(n, s.Wt.size())));
    // n is the number of complete observations the copies hold. For example, NS = 10, m = 2 and
    // only 18 x values give n = 9; with m = 0 the x array does not limit it.
    in_.n = static_cast<int>(std::min({n, y_.size(), m ? x_.size() / m : n}));
    in_.m = static_cast<int>(m);
    in_.y = y_;
    in_.x = x_;
    in_.Wt = Wt_;
    in_.Wsum = s.Wsum;
    in_.yName = a.rd.ItemName.y;
    for (std::size_t k = 1; k <= m && k < a.rd.ItemName.x.size(); ++k) in_.xNames.push_back(a.rd.ItemName.x[k]);
}

namespace {

// A whole number as the count fields take it: optional sign and digits, nothing else.
std::optional<int> ReadCountField(const std::string& text) {
    // Surrounding spaces and tabs are ignored. A sign counts only as the first character and only
    // with something after it, so "+", "1-2" and "3.0" are refused.
    std::size_t b = text.find_first_not_of(" \t");
    std::size_t e = text.find_last_not_of(" \t");
    const std::string t = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    bool digits = !t.empty();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if ((c == '+' || c == '-') && i == 0 && t.size() > 1) continue;
        if (c < '0' || c > '9') digits = false;
    }
    if (digits) {
        errno = 0;
        const long long v = std::strtoll(t.c_str(), nullptr, 10);
        // strtoll reports overflow through errno, and values outside -2147483648 .. 2147483647 are
        // refused as well.
        if (errno == 0 && v >= -2147483647LL - 1 && v <= 2147483647LL) return static_cast<int>(v);
    }
    prompter().message(MsgKind::Error, app_text::NotIntegerText(text));
    return std::nullopt;
}

}  // namespace

bool TakeSplineFields(const TSplineFields& f, TSpline& sp, TSplineField* bad) {
    auto refused = [bad](TSplineField field) {
        if (bad) *bad = field;
        return false;
    };
    if (bad) *bad = TSplineField::None;
    const auto Np = ReadCountField(f.points);
    if (!Np) return refused(TSplineField::Points);
    int ND = sp.ND;
    // The knot intervals matter only to the Bayesian spline; the cubic spline hides the field.
    if (f.method == smBayes) {
        const auto v = ReadCountField(f.intervals);
        if (!v) return refused(TSplineField::Intervals);
        ND = *v;
    }
    const auto lo = ReadNumberField(f.lower);
    if (!lo) return refused(TSplineField::Lower);
    const auto hi = ReadNumberField(f.upper);
    if (!hi) return refused(TSplineField::Upper);
    // Every refusal returns before this point, so a refused field leaves sp untouched; any method
    // other than smCubic is stored as smBayes.
    sp.Method = f.method == smCubic ? smCubic : smBayes;
    sp.Np = *Np;
    sp.ND = ND;
    sp.XRmin = *lo;
    sp.XRmax = *hi;
    return true;
}

std::string SplineLimitText(double v) { return FormatGeneral(v, 15); }

}  // namespace curvalon
