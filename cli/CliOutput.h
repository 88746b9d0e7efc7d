#pragma once
#include "CliSession.h"

namespace curvalon::cli {

// Runs the prepared analysis and prints the summary (or JSON); the exit code.
int FinishRun(TAnalysis& a, const TOptions& o);
bool SetModel(TAnalysis& a, const TOptions& o);
bool SetConditions(TAnalysis& a, const TOptions& o);
const std::vector<std::string>& ReadSettingOptions();

}  // namespace curvalon::cli
