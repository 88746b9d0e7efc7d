// The ini facility and the program ini: parsing, the text written back, key-by-key writing,
// and the program's record through its key table.
#include "FuzzSupport.h"
#include "files/IniFile.h"
#include "files/ProgramIni.h"

using namespace curvalon;
using namespace curvalon::fuzz;

namespace {

struct Snapshot {
    std::vector<std::string> sections;
    std::vector<std::vector<std::pair<std::string, std::string>>> keys;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const TIniFile& ini) {
    Snapshot s;
    s.sections = ini.ReadSections();
    for (const auto& sec : s.sections) {
        std::vector<std::pair<std::string, std::string>> kv;
        for (const auto& k : ini.ReadSection(sec)) {
            kv.emplace_back(k, ini.ReadString(sec, k, "\x01missing"));
            (void)ini.ReadInteger(sec, k, 7);
            (void)ini.ReadFloat(sec, k, 0.5);
            (void)ini.ReadBool(sec, k, true);
        }
        s.keys.push_back(std::move(kv));
    }
    return s;
}

std::string ProgramText(const TProgramIni& rec) {
    TIniFile ini;
    WriteProgramIni(ini, rec);
    return ini.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FuzzPrompter p;
    ScopedPrompter scope(p);

    TIniFile ini;
    std::string error;
    if (!ini.LoadFromText(bytes, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const Snapshot first = Take(ini);
    // The text written back reads as the same keys and is itself written back unchanged.
    const std::string text = ini.Text();
    TIniFile again;
    FUZZ_CHECK(again.LoadFromText(text, &error));
    FUZZ_CHECK(Take(again) == first);
    FUZZ_CHECK(again.Text() == text);

    // A value written is read back (blanks around it dropped, one line), and no other key moves.
    std::string value(bytes.substr(0, std::min<std::size_t>(bytes.size(), 40)));
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '_';
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    while (!value.empty() && value.back() == ' ') value.pop_back();
    // The last section of the file, when it is one a program could write to.
    std::string section = first.sections.empty() ? std::string("Fuzz") : first.sections.back();
    if (section.empty() || section.find_first_of("]\r\n") != std::string::npos) section = "Fuzz";
    again.WriteString(section, "FuzzKey", value);
    FUZZ_CHECK(again.ReadString(section, "FuzzKey", "\x01") == value);
    TIniFile third;
    FUZZ_CHECK(third.LoadFromText(again.Text(), &error));
    FUZZ_CHECK(third.ReadString(section, "FuzzKey", "\x01") == value);
    const Snapshot after = Take(third);
    for (std::size_t i = 0; i < first.sections.size(); ++i) {
        FUZZ_CHECK(i < after.sections.size() && after.sections[i] == first.sections[i]);
        for (const auto& [k, v] : first.keys[i])
            if (!SameIniName(k, "FuzzKey")) FUZZ_CHECK(third.ReadString(first.sections[i], k, "\x01missing") == v);
    }

    // The program's record read from the file, written out and read again, is the same record.
    TProgramIni rec;
    ReadProgramIni(ini, rec);
    FUZZ_CHECK(rec.NC >= 0 && rec.NC <= TProgramIni::kMaxParameters);
    FUZZ_CHECK(!rec.maxIteration.empty());
    TIniFile written;
    WriteProgramIni(written, rec);
    TProgramIni back;
    ReadProgramIni(written, back);
    FUZZ_CHECK(ProgramText(back) == ProgramText(rec));
    return 0;
}
