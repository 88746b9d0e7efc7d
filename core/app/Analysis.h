#pragma once
// The analysis as the main window runs it: one formula engine, the equation dialog's registry
// state, the equation record, the read settings with the data table, and the analysis state.
// Loading observations, setting up the coefficients, the initial-value grid, the run and the
// stop live here; the window (and curvalon-cli) bind to these fields and call these methods.
#include <string>
#include <vector>

#include "app/AnalysisState.h"
#include "data/ExcelFile.h"
#include "data/ReadData.h"
#include "data/SeriesSource.h"
#include "formula/EquationRecord.h"
#include "formula/EquationRegistry.h"
#include "formula/FormulaEngine.h"
#include "regression/Fit.h"

namespace curvalon {

class Progress;

// One row of the initial-value grid (rows C0 .. C99).
struct TInitRow {
    bool constant = false;  // "定数化"
    std::string init = "1";
    std::string tol = "0.000001";
};

// The condition fields of the pages "条件１", "条件２" and "結果", as their texts.
struct TConditionFields {
    std::string increment = "0.000001";  // "初期微分増分："
    std::string lambdaMax = "2500";      // "λの上限："
    std::string maxIter = "100";         // "最大繰り返し数："
    std::string anovaLevel = "0.001";    // "分散分析の有意水準："
    std::string level = "5";             // "有意水準(%)："
    bool optimiseStart = false;          // "初期値の最適化"
};

// Enabled states of the commands the run driver switches in groups (the window shows them).
struct TCommandStates {
    bool basicStatsPage = false;     // page "基本統計" shown
    bool run = false, stop = false;  // "回帰分析の実行" (menu and tool button), "計算の中止"
    bool newSave = false;            // "設定ファイルの新規保存(&I)" and its tool button
    bool overwriteSave = false;      // "設定ファイルの上書き保存(&B)" and its tool button
    bool symbolTool = false;         // tool button "記号・線の設定"
    bool symbolMenu = false;         // "記号・曲線の設定(&B)"
    bool copyResults = false;        // button "コピー"
    bool menuData = false, menuGraph = false, menuAnalysis = false;  // "データ(&D)", "グラフ(&G)", "解析(&T)"
    bool saveChart = false;          // "グラフ画面の保存(&G)"
    bool saveUsedData = false;       // "使用データ・予測値の保存(&S)"
    bool readSettingsTool = false;   // tool button "データの読み込み設定"
    bool refresh = false;            // "グラフのリフレッシュ(&R)" and its tool button
};

// The disable-on-start group: after start-up and "閉じる(&C)".
void DisableOnStart(TCommandStates& c);
// The enable-after-load group; dataSeriesActive decides the symbol tool button.
void EnableAfterLoad(TCommandStates& c, bool dataSeriesActive);

// How a run ended, for the caller.
struct TRunOutcome {
    bool started = false;  // false: refused before the fit (a box said why)
    TFitOutcome fit;
};

class TAnalysis {
public:
    explicit TAnalysis(const std::string& programFolder);
    TAnalysis(const TAnalysis&) = delete;
    TAnalysis& operator=(const TAnalysis&) = delete;

    FormulaEngine engine;
    TEquationDialogState dialog;
    TEquationRecord eq;
    TReadData rd;
    TSeriesSource series;  // SDF and TSD sources
    TExcelSource excel;    // workbook sources
    TAnalysisState s;
    std::vector<TInitRow> initGrid;  // 100 rows: C0 .. C99
    TConditionFields cond;
    std::string status0;             // status-bar panel 0
    TCommandStates commands;

    // Start-up initialisation of the state (also "閉じる(&C)").
    void Initialize();

    // Observations from the confirmed read settings. False when there are none (box shown) or
    // the extraction was aborted.
    bool LoadObservations();
    // NC, m and the derivative formulas of the current model; the table sizes.
    bool SetUpCoefficients();
    // "デフォルト": the initial-value grid and the increment field to their defaults.
    void ResetInitialGrid();

    // The run: validation, conditions, fit, what is refreshed at the end.
    TRunOutcome Run(TFitListener* listener, Progress& progress);
    // The stop command.
    void Stop();

    // "計算結果のコピー": estimates into the initial-value column; false (box shown) when
    // there are none.
    bool CopyResultsToInitialValues();

    // Whether the run command may be used (m agrees with the read settings).
    bool RunAllowed() const;

private:
    void SyncModel();
};

// A condition field read as a number: nullopt (after the conversion box) when it is none.
std::optional<double> ReadNumberField(const std::string& text);

}  // namespace curvalon
