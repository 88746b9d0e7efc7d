#pragma once
// What the analysis commands of curvalon-cli share: the answers to the program's questions,
// the source and read-settings options, and setting up an analysis from them.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Analysis.h"
#include "support/Prompter.h"

namespace curvalon::cli {

// Options as given: "--name value" pairs and flags ("--name" with an empty value); positional
// arguments in order. Returns false (after a usage message) on an option that needs a value.
struct TOptions {
    std::map<std::string, std::string> values;
    std::vector<std::string> positional;
    bool has(const std::string& k) const { return values.count(k) != 0; }
    std::string get(const std::string& k, const std::string& def = "") const {
        auto it = values.find(k);
        return it == values.end() ? def : it->second;
    }
};
bool ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                  const std::vector<std::string>& flags, TOptions& out);

// A scratch folder for the equation registry, removed again at the end, so that an analysis run
// from the command line leaves the user's registered equations alone.
struct ScratchFolder {
    std::string path;
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// The questions the CLI answers with Yes; every other question is answered No.
bool CliAnswer(const std::string& question);
// Answers Yes also to the Kendall question for small samples (--exact).
void SetExactAnswer(bool yes);

// The source and the read settings from the options; confirmed, observations loaded.
// False (the reason on standard error) when the input was rejected.
bool PrepareData(TAnalysis& a, const TOptions& o);

// False when the row condition is on and not empty but the engine refused it (its message
// shown): the extraction would then take every row.
bool ConditionTaken(const TAnalysis& a);

}  // namespace curvalon::cli
