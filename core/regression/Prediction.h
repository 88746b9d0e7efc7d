#pragma once
// Prediction of y by the fitted equation at explanatory values the user types: the state of the
// prediction dialog (its value cells and result field) and its two operations.
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace curvalon {

// The model value at explanatory values Xi[1..m] (Xi[0] unused) with the current coefficients.
// A failure is thrown as FormulaError or FpError; a fault flag left set counts as a failure too.
using TYestFunc = std::function<double(std::span<const double> Xi)>;

class TPrediction {
public:
    // Value cells of rows 1..m (values[k - 1] belongs to Xk).
    std::vector<std::string> values;
    // The read-only result field.
    std::string result;

    // Showing the dialog for m explanatory variables: m value cells, values typed earlier kept,
    // empty cells "0"; the result field emptied.
    void Show(int m);
    // Row label of Xk: "X1" ... "Xm".
    static std::string RowLabel(int k);

    // "計算": reads the cells into XI[1..m], evaluates the model and shows the value in general
    // format. A cell that is not a number reports "説明変数の入力エラー", a failed evaluation
    // "予測値の計算エラー" (error boxes through the prompter); either way the result field stays
    // as it was and the return is false.
    bool Calculate(const TYestFunc& yest);
};

}  // namespace curvalon
