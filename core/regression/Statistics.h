#pragma once
// Regression statistics and the five result tables, filled as text exactly as shown.
//
// Every statistic uses the normalised weights (sum 1); sums of squares are multiplied by the
// weight sum Wsum for display. A cell whose quantity cannot be formed (the logarithm of a zero
// residual sum of squares, a division by a zero sum, a square root of a negative rounding
// residue) reads "不能" instead of failing the run.
#include <span>

#include "regression/FitState.h"

namespace curvalon {

// Layouts of the goodness-of-fit, analysis-of-variance and coefficient tables (start-up and
// "閉じる"); the coefficient table gets 101 rows.
void SetUpResultTables(TResultTables& t, double levelPercent);
// Headers of columns 5 and 6: "下側"/"上側" + (100 − level) in 5 digits + "%CL".
void SetCoefficientHeaders(TResultTables& t, double levelPercent);
std::string ConfidenceHeader(bool upper, double levelPercent);
// NC + 1 rows labelled "C0" …; existing texts of kept rows stay.
void SetCoefficientRowCount(TResultTables& t, int NC);
// At every run start: column 1 of the goodness-of-fit table, the rows "回帰" and "残差" of the
// analysis of variance, the body of the coefficient table, the level headers and panel 2.
void ClearResultTables(TFitState& s);

// Basic statistics of the loaded observations: dmean/dmin/dmax, cov/rr, both tables and
// the sample-size field.
void ComputeBasicStatistics(TFitState& s);
// The "全体" row: df (1 − WWsum)·n and the total sum of squares YYsum·Wsum.
void WriteTotalRow(TFitState& s);

// Goodness-of-fit table for residual degrees of freedom df; sets SSR, FValue and RSD.
// Evaluates the model at the current coefficients (failures of the model propagate).
// The sums over the observations that the goodness-of-fit table is formed from, gathered
// while the model values are at hand (the fit gathers them in its trial step).
struct TFitSums {
    double W = 0;    // Σ w
    double wf = 0;   // Σ w·f
    double wyf = 0;  // Σ w·(y − ȳ)·f
    double wy = 0;   // Σ w·(y − ȳ)
    double wff = 0;  // Σ w·(f − ȳ)²
    double h = 0;    // Σ (y − f)/y
    double hh = 0;   // Σ ((y − f)/y)²
    bool relOK = true;  // no |y| below 1e-9: relative errors can be formed
};
// Adds observations i0 .. i0+n-1 whose model values are f[0 .. n-1].
void AddFitSums(const TFitState& s, const double* f, std::size_t i0, std::size_t n, TFitSums& sums);
// sums: those of the model values at s.C for every observation when the caller has them;
// the model is evaluated here otherwise.
void FillGoodnessOfFit(TFitState& s, double df, const TFitSums* sums = nullptr);

// Upper t points a table refresh needs, computed once per df.
struct TTPoints {
    int df = 0;
    double p0005 = 0;  // upper 0.0005 point: at or above it P prints "<0.001"
    double pCL = 0;    // upper CL/2 point (UpperPointT)
    TTPoints(int df, double CL);
};
// One coefficient row (row k + 1): estimate, SE, t, P, lower and upper limits.
void WriteCoefficientRow(TFitState& s, int k, double estimate, double se, const TTPoints& tp);
// A coefficient held constant: its value and "(Constant)", other cells empty.
void WriteConstantRow(TFitState& s, int k);
// Rows of the free coefficients after a Marquardt step: SE_v = √(SSQ/(NS−NP)·Ninv[v][v]).
void FillMarquardtCoefficients(TFitState& s, const TMatrix& Ninv);
// Standard errors, t, P and limits of the linear models (idEq 0 and 1) after the fit.
void FillLinearCoefficientStats(TFitState& s);
// Analysis-of-variance rows "回帰" and "残差" (after a successful run).
void FillAnova(TFitState& s);

// Cell texts.
std::string CellGeneral(double v);  // general format, 7 digits; "不能" when not finite
std::string CellP(double t, const TTPoints& tp);  // coefficient P value or "<0.001"
std::string AnovaP(double F, int c, int e);        // five decimals or "<0.001" or "不能"

}  // namespace curvalon
