#include "files/Exports.h"

#include "app/Analysis.h"

namespace curvalon {

std::string TableText(const TTextGrid& grid) {
    std::string out;
    for (const auto& row : grid) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) out += '\t';
            out += row[c];
        }
        out += export_text::kCrLf;
    }
    return out;
}

std::string ResultsSummaryText(TAnalysis& a) {
    using namespace export_text;
    std::string out = kEquationLabel;
    const int id = a.eq.idEq;
    if (id >= 0 && id < static_cast<int>(a.eq.modelList.size())) out += a.eq.modelList[static_cast<std::size_t>(id)];
    if (id <= 1) out += "\t(m=" + std::to_string(a.eq.m) + ")";
    out += kCrLf;
    out += kCrLf;
    out += a.rd.CopySettings();
    out += kCrLf;
    out += kCrLf;
    out += TableText(a.s.tables.Results);
    out += kCrLf;
    out += kAnovaLabel;
    out += kCrLf;
    out += TableText(a.s.tables.ANOVA);
    out += kCrLf;
    out += TableText(a.s.tables.Coefficients);
    return out;
}

}  // namespace curvalon
