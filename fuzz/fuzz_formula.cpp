// The formula language: normalisation, counting, checking, evaluation, conditions, and the
// batch evaluation against one call per observation on the same values.
#include <cmath>
#include <cstring>
#include <limits>

#include "FuzzSupport.h"
#include "formula/FormulaEngine.h"

using namespace curvalon;
using namespace curvalon::fuzz;

namespace {

constexpr double kValues[] = {0.0, 1.0, -1.0, 0.5, 2.0, 3.0, -2.5, 10.0, 1e-300, 1e300, -1e308, 100.0,
                              std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                              709.0, 0.1};

struct Outcome {
    std::size_t ok = 0;
    FormulaErrorKind kind = FormulaErrorKind::None;
    bool isError = false;
    std::vector<double> values;
    std::vector<std::string> texts;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in{data, size};
    const std::size_t nx = in.byte() % 5;        // X1 .. Xnx besides X0
    const std::size_t nc = in.byte() % 5;        // C0 .. C(nc-1)
    const std::size_t nobs = 1 + in.byte() % 8;  // observations
    const std::uint8_t pick = in.byte();
    std::vector<double> xs((nx + 1) * nobs), cs(nc);
    for (auto& v : xs) v = kValues[in.byte() % 16];
    for (auto& v : cs) v = kValues[in.byte() % 16];
    const std::string raw(in.rest());

    FuzzPrompter quiet;
    ScopedPrompter scope(quiet);
    FormulaEngine eng;

    const std::string norm = eng.ReformFuncCommon(raw);
    FUZZ_CHECK(norm.find(' ') == std::string::npos || norm.find('"') != std::string::npos);
    // Normalising a normalised text changes nothing.
    if (!norm.empty()) FUZZ_CHECK(eng.ReformFuncCommon(norm) == norm);
    (void)eng.ReformFunc(raw);
    (void)FormulaEngine::CountPrm(norm);
    (void)FormulaEngine::CountNumExpItem(norm);
    try {
        (void)eng.CheckFunc(norm, static_cast<int>(nc) - 1, static_cast<int>(nx));
    } catch (const FormulaError&) {
    }

    // The formula as the caller hands it over: normalised, or the raw text as it stands.
    const std::string& f = (pick & 1) ? raw : norm;

    // One call per observation, each engine new so that no carried-over slot differs.
    Outcome single;
    {
        FuzzPrompter p;
        ScopedPrompter s(p);
        FormulaEngine e;
        single.ok = nobs;
        for (std::size_t i = 0; i < nobs; ++i) {
            try {
                single.values.push_back(
                    e.Func(f, std::span<const double>(&xs[i * (nx + 1)], nx + 1), cs));
            } catch (const FormulaError& err) {
                single.ok = i;
                single.kind = err.kind;
                single.isError = e.isError;
                break;
            }
        }
        single.texts = p.texts;
    }
    Outcome batch;
    {
        FuzzPrompter p;
        ScopedPrompter s(p);
        FormulaEngine e;
        batch.values.assign(nobs, 0.0);
        const VarColumns X = VarColumns::rows(xs.data(), nx + 1, static_cast<std::ptrdiff_t>(nx + 1));
        batch.ok = e.FuncBatch(f, nobs, X, VarColumns::constant(cs), batch.values.data());
        FUZZ_CHECK(batch.ok <= nobs);
        if (batch.ok < nobs) {
            batch.kind = e.lastError().kind;
            batch.isError = e.isError;
        }
        batch.texts = p.texts;
    }
    FUZZ_CHECK(batch.ok == single.ok);
    for (std::size_t i = 0; i < single.ok; ++i)
        FUZZ_CHECK(std::memcmp(&batch.values[i], &single.values[i], sizeof(double)) == 0);
    if (single.ok < nobs) {
        FUZZ_CHECK(batch.kind == single.kind);
        FUZZ_CHECK(batch.isError == single.isError);
    }
    FUZZ_CHECK(batch.texts == single.texts);

    // A row condition over the same values, with texts for the quoted comparisons.
    std::vector<std::string> T(nx + 1);
    for (std::size_t k = 0; k < T.size(); ++k) T[k] = raw.substr(0, k * 3);
    bool isErr = false;
    try {
        (void)eng.isConditional(f, T, std::span<const double>(xs.data(), nx + 1), cs, isErr);
    } catch (const FormulaError&) {
    }
    return 0;
}
