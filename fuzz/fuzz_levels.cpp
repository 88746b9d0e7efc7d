// Level files (.lsv): any text fills a grid of consistent shape, a file and the same text in
// memory give the same grid, and the text written from a grid reads back as that grid.
#include "FuzzSupport.h"
#include "analyses/FactorAnova.h"
#include "support/TextFile.h"

using namespace curvalon;
using namespace curvalon::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FuzzPrompter p;
    ScopedPrompter scope(p);

    TLevelGrid grid = NewLevelGrid(2);
    const TLevelGrid fresh = grid;
    std::string why;
    const bool read = ReadLevelFileText(DecodeText(bytes), grid, &why);
    if (!read) {
        // Refused with its reason, the grid as it was; the file gives the same refusal.
        FUZZ_CHECK(!why.empty() && grid.cells == fresh.cells);
        TLevelGrid fromFile = NewLevelGrid(2);
        FUZZ_CHECK(!LoadLevelFile(WriteScratch("in.lsv", bytes), fromFile));
        FUZZ_CHECK(p.messages == 1 && fromFile.cells == fresh.cells);
        return 0;
    }
    FUZZ_CHECK(grid.rows() >= 1);
    for (const auto& row : grid.cells) FUZZ_CHECK(static_cast<int>(row.size()) == grid.cols());

    TLevelGrid fromFile = NewLevelGrid(2);
    FUZZ_CHECK(LoadLevelFile(WriteScratch("in.lsv", bytes), fromFile));
    FUZZ_CHECK(fromFile.cells == grid.cells);

    // Written and read again: the same grid, as long as no cell holds a separator or a quote.
    bool plain = true;
    for (const auto& row : grid.cells)
        for (const auto& c : row) plain = plain && c.find_first_of(",\"\r\n") == std::string::npos;
    if (plain) {
        TLevelGrid back = grid;
        FUZZ_CHECK(ReadLevelFileText(LevelFileText(grid), back));
        FUZZ_CHECK(back.cells == grid.cells);
    }
    return 0;
}
