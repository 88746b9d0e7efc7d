// Equation.txt: the registry read from any bytes stays within its limits, a file and the same
// text in memory give the same entries, and the text the registry writes reads back as the
// same entries.
#include "FuzzSupport.h"
#include "formula/EquationRegistry.h"
#include "support/TextFile.h"

using namespace curvalon;
using namespace curvalon::fuzz;

namespace {

bool OneField(const std::string& s) { return s.find_first_of("\t\r\n") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FuzzPrompter p;
    ScopedPrompter scope(p);

    EquationRegistry reg;
    reg.ParseText(DecodeText(bytes));
    FUZZ_CHECK(reg.entries.size() <= EquationRegistry::kMaxEntries);
    for (const auto& e : reg.entries) {
        FUZZ_CHECK(!e.formulaCell.empty());
        FUZZ_CHECK(e.dYdC.size() <= EquationRegistry::kMaxDerivs);
    }

    EquationRegistry fromFile;
    std::string error;
    FUZZ_CHECK(fromFile.Load(WriteScratch("Equation.txt", bytes), &error) == TRegistryLoad::rlFile);
    FUZZ_CHECK(fromFile.entries == reg.entries);

    // Fields that hold no TAB or line break survive the written text unchanged.
    bool plain = true;
    for (const auto& e : reg.entries) {
        plain = plain && OneField(e.formulaCell) && OneField(e.name);
        for (const auto& d : e.dYdC) plain = plain && OneField(d);
    }
    if (plain) {
        EquationRegistry back;
        back.ParseLines(SplitLines(reg.FormatText()));
        FUZZ_CHECK(back.entries.size() == reg.entries.size());
        for (std::size_t i = 0; i < back.entries.size(); ++i) {
            FUZZ_CHECK(back.entries[i].formulaCell == reg.entries[i].formulaCell);
            FUZZ_CHECK(back.entries[i].name == reg.entries[i].name);
            FUZZ_CHECK(back.entries[i].dYdC == reg.entries[i].dYdC);
        }
    }
    return 0;
}
