/*
 * Keeps the main window's equation record in step with the model choice. BuildModelList fills the
 * list and selects model 0. SelectModel sets idEq, Equ and the view flags; for the user equation
 * it first runs the dialog's OK action, which supplies the derivative formulas and gives the
 * engine its counts, and only then calls UpdateCounts, which reads those counts. SetUserEquation
 * and ChangeDim feed in a new entry text or a new m and then recompute. The record holds a
 * reference to the dialog state and, through it, shares that state's engine.
 */
#include "formula/EquationRecord.h"

#include <algorithm>

#include "formula/EquTexts.h"
#include "formula/EquationRegistry.h"
#include "formula/FormulaEngine.h"
#include "support/Prompter.h"

namespace curvalon {

TEquationRecord::TEquationRecord(TEquationDialogState& dialog) : dlg_(dialog) {}

void TEquationRecord::BuildModelList(int Nx) {
    modelList = curvalon::BuildModelList();
    idEq = 0;
    dlg_.iEq = 0;
    ni = 1;
    SelectModel(0, Nx);
}

void TEquationRecord::SelectModel(int id, int Nx) {
    // An out-of-range id is pulled into the list, for example 12 becomes 9.
    idEq = std::clamp(id, 0, kModelListCount - 1);

    view.dimField = idEq == 0 ? TDimField::dfReadOnly
                  : idEq == 1 ? TDimField::dfEditable
                              : TDimField::dfHidden;
    // Every model except the polynomial takes m from the read settings; model 1 keeps the degree
    // the user chose. An Nx of 0 leaves m as it was.
    if (idEq != 1 && Nx > 0) m = Nx;

    Equ = EquFromEntryText(modelList[static_cast<std::size_t>(idEq)]);

    std::vector<std::string> userDerivs;
    if (idEq == kUserEquationId) {
        view.derivChoiceEnabled = true;
        bool available = false;
        // Running the dialog's OK action normalises the derivative formulas, stores the entry
        // and gives the engine its NP and ni for the equation.
        if (dlg_.CheckPDerivAvailable() && dlg_.AcceptOK()) {
            if (const TEquationEntry* e = dlg_.CurrentEntry()) {
                userDerivs = e->dYdC;
                // Derivatives are usable only when every coefficient has a non-empty formula.
                available = !userDerivs.empty() &&
                            std::none_of(userDerivs.begin(), userDerivs.end(),
                                         [](const std::string& d) { return d.empty(); });
            }
        }
        if (!available) {
            view.derivChoiceEnabled = false;
            view.derivMethod = TDerivMethod::dmApproximate;
            userDerivs.clear();
        }
        // Otherwise the choice keeps whichever item it had.
        isAutoDerivative = !available;
    } else {
        view.derivChoiceEnabled = false;
        view.derivMethod = TDerivMethod::dmFromFormulas;
        isAutoDerivative = false;
    }

    // NC is taken before UpdateCounts changes it, so that a change in the coefficient count can be
    // detected.
    const int previousNC = NC;
    // This is set before UpdateCounts, which for the user equation only resizes DerivFunc to NC,
    // padding with empty formulas or cutting the extra ones.
    if (idEq == kUserEquationId) DerivFunc = std::move(userDerivs);
    UpdateCounts(Nx);
    // Example: going from the logistic model (3 coefficients) to Michaelis-Menten (2) rebuilds the
    // table; going between two three-coefficient models does not.
    view.rebuildInitialTable = idEq >= 2 && NC != previousNC;

    view.initPagesShown = idEq >= 2;
    // A catalogue model whose init flag is false offers the optimisation; the user equation never
    // does.
    view.initOptimiseShown = idEq >= 2 && idEq < kCatalogueCount &&
                             !EquCurves[static_cast<std::size_t>(idEq)].init;
}

void TEquationRecord::UpdateCounts(int Nx) {
    FormulaEngine& engine = dlg_.engine;
    // The engine's NP and ni only matter for the user equation.
    const TModelCounts c = ModelCounts(idEq, m, modelList[static_cast<std::size_t>(idEq)],
                                       engine.NP, engine.ni);
    NC = c.NC;
    ni = c.ni;
    if (idEq >= 2 && idEq < kCatalogueCount) {
        // The engine's NP follows the catalogue model, so later engine work sees that model's
        // coefficient count.
        engine.NP = static_cast<std::int16_t>(NC);
        DerivFunc = CatalogueDerivFuncs(idEq, NC);
    } else if (idEq < 2) {
        // The linear fit needs no derivative formulas.
        DerivFunc.assign(static_cast<std::size_t>(std::max(NC, 0)), std::string());
    } else {
        // A user equation without usable derivatives keeps empty formulas, one per coefficient.
        DerivFunc.resize(static_cast<std::size_t>(std::max(NC, 0)));
    }
    // With Nx 0 the status text stays empty, but the run is still refused unless ni is also 0.
    view.runAllowed = ni == Nx;
    view.statusText = (Nx > 0 && Nx != ni) ? equ_text::kVariableCountDiffers : "";
}

void TEquationRecord::SetUserEquation(const std::string& formula, const std::string& name, int Nx) {
    Equ = formula;
    idEq = kUserEquationId;
    // The entry text is stored before SelectModel, because SelectModel reads Equ back from that
    // entry.
    modelList[kUserEquationId] = UserEntryText(formula, name);
    SelectModel(kUserEquationId, Nx);
}

bool TEquationRecord::ChangeDim(int newM, bool isDataRead, int Nx) {
    // Zero or a negative value becomes 1.
    m = std::max(newM, 1);
    bool mismatch = false;
    // Only model 0 ties m to the variable count of the read settings. Example: with Nx 3 and newM
    // 4 the warning is shown, ni becomes 4 and the call returns true.
    if (idEq == 0 && isDataRead) {
        if (m != Nx) {
            prompter().message(MsgKind::Warning, equ_text::kVariableCountChanged);
            mismatch = true;
        }
        ni = static_cast<std::int16_t>(m);
    }
    UpdateCounts(Nx);
    return mismatch;
}

}  // namespace curvalon
