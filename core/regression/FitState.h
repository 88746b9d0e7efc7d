#pragma once
// What the fit and the statistics read and write: the observations, the model, the
// coefficients and conditions, the fit quantities and the result tables as text grids.
// The analysis state of the main window (app/AnalysisState.h) extends this record.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "regression/DefType.h"
#include "support/BigBuffer.h"

namespace curvalon {

class FormulaEngine;

// A result table as the user sees it: rows of cell texts, row 0 and column 0 included.
using TTextGrid = std::vector<std::vector<std::string>>;

struct TResultTables {
    TTextGrid Results;       // goodness of fit: 10 rows x 2 columns, no header row
    TTextGrid ANOVA;         // 4 rows x 6 columns: header, 回帰, 残差, 全体
    TTextGrid Coefficients;  // (NC + 1) rows x 7 columns, 101 rows before a model is set
    TTextGrid BasicStats;    // (m + 2) rows x 6 columns
    TTextGrid Correlation;   // (m + 2) x (m + 2)
    std::string SampleSize;  // the field after "サンプル数："
    std::string Status2;     // status-bar panel 2 ("反復回数：…")
};

// The numbers behind the table texts, in full precision (NaN where a cell reads "不能" or is
// empty), for callers that want values rather than texts.
struct TCoefNumbers {
    double se = std::numeric_limits<double>::quiet_NaN();
    double t = std::numeric_limits<double>::quiet_NaN();
    double p = std::numeric_limits<double>::quiet_NaN();
    double lower = std::numeric_limits<double>::quiet_NaN();
    double upper = std::numeric_limits<double>::quiet_NaN();
};
struct TAnovaNumbers {
    double dfReg = 0, ssReg = 0, msReg = 0, dfRes = 0, ssRes = 0, msRes = 0;
    double F = std::numeric_limits<double>::quiet_NaN();
    double P = std::numeric_limits<double>::quiet_NaN();
};
struct TFitNumbers {
    double df = std::numeric_limits<double>::quiet_NaN();  // residual df of the goodness-of-fit table
    double R2 = 0, absR = 0, R2adj = 0, AIC = 0, ssq = 0, REm = 0, REsd = 0, RErms = 0;
    std::vector<TCoefNumbers> coef;
    TAnovaNumbers anova;
};

struct TFitState {
    // Observations (weights normalised to sum 1; x row-major, observation i's variable k at
    // i*ni + k - 1).
    int NS = 0;
    std::int16_t ni = 1;
    std::vector<double> y, x, Wt, Wt2;
    std::vector<double> Xi;  // one observation's explanatory values at 1..ni
    double Wsum = 0, WWsum = 0, Ymean = 0, YYsum = 0, VT = 0;

    // Model.
    int idEq = 0;
    std::string Equ;
    int NC = 1;
    std::vector<std::string> DerivFunc;
    bool isAutoDerivative = true;
    // The one formula engine of the program (owned by the equation dialog).
    FormulaEngine* engine = nullptr;

    // Coefficients and conditions.
    std::vector<double> C;
    std::vector<bool> ConstChecked;
    int NP = 0;
    std::vector<std::uint16_t> iv;
    std::vector<double> dC, TolC;
    double ramdamx = 2500;
    int itmax = 100;
    double CL = 0.05;              // significance level / 100
    double levelPercent = 5;       // the "有意水準(%)" value the headers are written with

    // Fit quantities.
    TBigVector Rsdl;
    int NScal = 0;
    // The Marquardt fit's trial residuals. They stay allocated between runs, so that fitting
    // again (after masking, say) does not pay for fresh memory every time.
    TBigVector rTrial;
    double SSQ = 0, SSR = 0, RSD = 0, FValue = -1;
    // Standard errors of the coefficient table (NaN where none is shown); kept beside the
    // texts for callers that want the numbers.
    std::vector<double> SE;
    // The covariance of the coefficients those standard errors are the roots of the diagonal
    // of (NC x NC; rows and columns of coefficients held constant are zero, NaN where it could
    // not be formed), and the residual degrees of freedom it was formed with. Empty until a
    // fit has written the coefficient table; prediction intervals are formed from it.
    TMatrix Vcoef;
    int dfCoef = 0;
    bool isRegressOK = false;
    bool isCalStop = true;

    // Basic statistics (variable 0 is y, 1..m the x's).
    std::vector<double> dmean, dmin, dmax;
    TMatrix cov, rr;

    TResultTables tables;
    TFitNumbers numbers;

    // Binding helpers.
    int m() const { return ni; }
    double X(int i, int k) const { return x[static_cast<std::size_t>(i) * ni + k - 1]; }
    // NP and iv from ConstChecked (entries beyond its size count as free).
    void SetFreeCoefficients();
};

inline void TFitState::SetFreeCoefficients() {
    iv.clear();
    for (int k = 0; k < NC; ++k) {
        const bool fixed = k < static_cast<int>(ConstChecked.size()) && ConstChecked[k];
        if (!fixed) iv.push_back(static_cast<std::uint16_t>(k));
    }
    NP = static_cast<int>(iv.size());
}

}  // namespace curvalon
