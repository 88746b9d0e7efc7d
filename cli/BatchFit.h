#pragma once
// curvalon-cli fit over many data sets (several files, a list of y columns).
#include <string>
#include <vector>

#include "CliSession.h"

namespace curvalon::cli {

// "2", "2-97", "2,5,7-9" as columns in order; false on anything else.
bool ParseColumnList(const std::string& text, std::vector<int>& out);
// Whether the options ask for more than one data set (or for --jobs / --summary).
bool IsBatch(const TOptions& o);
// Fits every data set, prints JSON Lines or the summary table; the exit code.
int RunBatchFit(const TOptions& o);
const char* BatchHelpText();

}  // namespace curvalon::cli
