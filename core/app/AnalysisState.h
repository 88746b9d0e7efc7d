#pragma once
// The analysis state the main window owns: the fit's record (observations, model,
// coefficients, conditions, fit quantities, result tables) and what the run driver, the
// charts and the settings files keep beside it. The window binds its widgets to these fields;
// the run driver fills them and calls the fit.
#include <cstdint>
#include <string>
#include <vector>

#include "regression/FitState.h"

namespace curvalon {

struct TAnalysisState : TFitState {
    int AllocatedNS = 0, AllocatedNI = 0;
    std::vector<int> DatumRowNo;
    std::vector<std::string> Indx;
    double Xmin = 0, Xmax = 0;

    bool isMasking = false;
    int No_MaskedData = 0;
    std::vector<int> MaskedDataID;
    int PreDataID = -1;

    std::string rftFL, InputData, iniFL;
    bool isToolButtonSave = false, isToolButtonResave = false;
    std::uint16_t PosListedFile = 0, PosListedParaFile = 0;
    std::uint32_t percent = 0;

    // The residuals live only while a run is in progress.
    void AllocateResiduals() {
        Rsdl.assign(static_cast<std::size_t>(NS), 0.0);
        NScal = NS;
    }
    void ReleaseResiduals() {
        TBigVector().swap(Rsdl);
        NScal = 0;
    }
    bool isRunning() const { return !isCalStop; }
};

}  // namespace curvalon
