#pragma once
#include <string>
#include <vector>

namespace curvalon::cli {

// Exit codes: 0 done, 1 input rejected or failed, 2 usage error.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int RunEval(const std::vector<std::string>& args);
int RunFit(const std::vector<std::string>& args);
int RunRun(const std::vector<std::string>& args);
int RunSpline(const std::vector<std::string>& args);
int RunKendall(const std::vector<std::string>& args);
int RunAnova(const std::vector<std::string>& args);
int RunDerive(const std::vector<std::string>& args);

// The fields of a text separated by sep (an empty text gives one empty field).
std::vector<std::string> SplitFields(const std::string& s, char sep);

// Comma-separated decimals ("" gives an empty list); false on a malformed number.
bool ParseNumberList(const std::string& text, std::vector<double>& out);

}  // namespace curvalon::cli
