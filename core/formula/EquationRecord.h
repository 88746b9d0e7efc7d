#pragma once
// The main window's equation record and what a model choice decides: the model list, idEq,
// Equ, NC, ni, DerivFunc, isAutoDerivative and the "m =" value, plus the state of the
// controls that follow the choice (TModelView), which the window only shows.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formula/EquCurves.h"

namespace curvalon {

class TEquationDialogState;

// Items of the choice "偏微分係数の計算方法", in list order.
enum class TDerivMethod { dmApproximate = 0, dmFromFormulas = 1 };

// How the "m =" field and its up-down control are shown.
enum class TDimField {
    dfReadOnly,  // model 0: read-only, white text on black, no up-down control
    dfEditable,  // model 1: editable with the up-down control
    dfHidden,    // every other model
};

struct TModelView {
    TDimField dimField = TDimField::dfReadOnly;
    bool derivChoiceEnabled = false;
    TDerivMethod derivMethod = TDerivMethod::dmFromFormulas;
    // "初期値の最適化": shown only for catalogue models that offer it; hidden means cleared too.
    bool initOptimiseShown = false;
    // Models 2..9 show the initial-value pages and make the initial-value page current;
    // models 0 and 1 hide them and make the results page current.
    bool initPagesShown = false;
    // The initial-value table must be rebuilt (a nonlinear model whose NC changed).
    bool rebuildInitialTable = false;
    // The run needs as many explanatory variables as the read settings define.
    bool runAllowed = false;
    // Text for the first panel of the status bar; empty when there is nothing to report.
    std::string statusText;
};

class TEquationRecord {
public:
    explicit TEquationRecord(TEquationDialogState& dialog);

    int idEq = 0;
    std::string Equ;
    int NC = 1;
    std::int16_t ni = 1;
    std::vector<std::string> DerivFunc;
    bool isAutoDerivative = false;
    int m = 1;  // the "m =" field (at least 1)
    std::array<std::string, kModelListCount> modelList;
    TModelView view;

    // Nx below is the number of explanatory variables of the read settings (0: none defined).

    // Start-up: the ten entries, model 0 selected.
    void BuildModelList(int Nx);
    // The user picked entry id of the model list.
    void SelectModel(int id, int Nx);
    // NC and ni (and DerivFunc for catalogue models) from the current choice; run permission.
    void UpdateCounts(int Nx);
    // The equation dialog closed with OK and returned formula; name is its name field.
    void SetUserEquation(const std::string& formula, const std::string& name, int Nx);
    // The "m =" field changed to newM. isDataRead: observations have been read. Returns true
    // when the variable count no longer matches the read settings (after the warning box):
    // the window then opens the read settings and, when they are confirmed, reads the data
    // again and calls UpdateCounts with the new Nx.
    bool ChangeDim(int newM, bool isDataRead, int Nx);

private:
    TEquationDialogState& dlg_;
};

}  // namespace curvalon
