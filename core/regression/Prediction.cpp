#include "regression/Prediction.h"

#include "data/CellText.h"
#include "formula/FormulaEngine.h"
#include "regression/ResidualTexts.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon {

void TPrediction::Show(int m) {
    values.resize(m < 0 ? 0 : static_cast<std::size_t>(m));
    for (auto& v : values)
        if (v.empty()) v.append(prediction_text::kEmptyValue);
    result.clear();
}

std::string TPrediction::RowLabel(int k) {
    std::string label = prediction_text::kRowLabelHead;
    label += std::to_string(k);
    return label;
}

bool TPrediction::Calculate(const TYestFunc& yest) {
    std::vector<double> XI(values.size() + 1, 0.0);
    for (std::size_t k = 1; k <= values.size(); ++k) {
        const auto v = ParseCellNumber(values[k - 1]);
        if (!v) {
            prompter().message(MsgKind::Error, prediction_text::kInputError);
            return false;
        }
        XI[k] = *v;
    }
    double y;
    try {
        FpGuard guard;
        y = yest(XI);
        guard.check();
    } catch (const FormulaError&) {
        prompter().message(MsgKind::Error, prediction_text::kCalcError);
        return false;
    } catch (const FpError&) {
        prompter().message(MsgKind::Error, prediction_text::kCalcError);
        return false;
    }
    result = FormatGeneral(y);
    return true;
}

}  // namespace curvalon
