// One formula for one observation, and the engine around its cache.
#include "formula/FormulaEngine.h"

#include "formula/FormulaEngineDetail.h"
#include "formula/FormulaReplay.h"

namespace curvalon {

using namespace formula_detail;

FormulaEngine::FormulaEngine() : cache_(std::make_unique<Cache>()) {}
FormulaEngine::~FormulaEngine() = default;

// Counts single-formula programs and conditions only; fused programs held in the cache are not
// included.
std::size_t FormulaEngine::cachedPrograms() const { return cache_->programs.size() + cache_->conditions.size(); }

// The recent entries point at keys and programs owned by the programs table, so they are reset
// together with it; otherwise they would still point at freed entries.
void FormulaEngine::clearCache() {
    cache_->programs.clear();
    cache_->conditions.clear();
    cache_->fused.clear();
    cache_->recent = {};
}

// The program is cached per text and per X and C size. It is replayed on the engine's one operand
// table, whose slot 0 keeps its value from one call to the next.
double FormulaEngine::Func(const std::string& formula, std::span<const double> X, std::span<const double> C) {
    isError = false;
    const Program& p = program(formula, X.size(), C.size());
    return runProgram(p, cache_->A.data(), SpanVars{X.data(), C.data()}, isError, lastError_);
}

}  // namespace curvalon
