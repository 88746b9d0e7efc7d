// The settings file: any file is read without harm (each failure with its reason), and a file
// that reads is saved, read back into a new session and saved again to the same text.
#include <filesystem>
#include <memory>

#include "FuzzSupport.h"
#include "app/Analysis.h"
#include "chartlook/ChartLook.h"
#include "files/SettingsFile.h"
#include "support/TextFile.h"

using namespace curvalon;
using namespace curvalon::fuzz;

namespace {

struct Session {
    explicit Session(const std::string& programFolder) : a(programFolder) {}
    TAnalysis a;
    TChartLook look;
    TSettingsMemo memo;
    TSettingsWindow w{a, look, memo, nullptr};
};

const std::string& ProgramFolder() {
    static const std::string prog = [] {
        const std::string p = ScratchPath("prog");
        std::filesystem::create_directories(p);
        WriteScratch("data.csv", "no,y,x,g\n1,50,1,A\n2,45.5,2,B\n3,41.7,3,A\n4,38.5,4,B\n5,35.7,5,A\n");
        return p;
    }();
    return prog;
}

std::string Text(const std::string& path) {
    std::string err;
    auto b = ReadFileBytes(path, &err);
    FUZZ_CHECK(b.has_value());
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& prog = ProgramFolder();
    const std::string in = WriteScratch("in.crft", std::string_view(reinterpret_cast<const char*>(data), size));
    FuzzPrompter p(static_cast<std::uint32_t>(size) * 0x9E3779B9u);
    ScopedPrompter scope(p);

    auto s = std::make_unique<Session>(prog);
    if (!ReadParametersForDataFile(s->w, in)) return 0;

    // Saved, read back and saved again until the text settles: the second reading must give
    // the file it was read from. (The first may not: an empty memo reads back as the
    // placeholder line.)
    std::string prev;
    for (int round = 0; round < 3; ++round) {
        const std::string out = ScratchPath("out" + std::to_string(round) + ".crft");
        std::error_code ec;
        std::filesystem::remove(out, ec);
        FUZZ_CHECK(SaveParametersForDataFile(s->w, out));
        const std::string text = Text(out);
        if (round == 2) {
            // The same text as the file read back in round 1, so it reads as that one did.
            FUZZ_CHECK(text == prev);
            break;
        }
        prev = text;
        s = std::make_unique<Session>(prog);
        FUZZ_CHECK(ReadParametersForDataFile(s->w, out));
    }
    return 0;
}
