// Time-series files, SDF (binary) or TSD (text) by FUZZ_SERIES_EXT: the header, the bursts,
// the header rewritten into a copy (SDF) or the record saved as SDF (TSD) and read back, and
// the file as the source of the read-settings dialog.
#include <cstring>
#include <filesystem>

#include "FuzzSupport.h"
#include "data/ReadData.h"
#include "data/SdfFile.h"
#include "data/SeriesSource.h"
#include "formula/FormulaEngine.h"

using namespace curvalon;
using namespace curvalon::fuzz;

namespace {

void CheckShape(const TSDFdata& d) {
    FUZZ_CHECK(d.Nch >= 0 && d.Nch2 >= 0 && d.Channels() <= kMaxChannels);
    FUZZ_CHECK(d.ChItem.size() >= static_cast<std::size_t>(d.Channels()));
    FUZZ_CHECK(d.ChScale.size() >= static_cast<std::size_t>(d.Channels()));
    FUZZ_CHECK(d.A.size() >= static_cast<std::size_t>(d.Channels()));
    FUZZ_CHECK(d.B.size() >= static_cast<std::size_t>(d.Channels()));
}

void CheckBurst(const TSDFdata& d) {
    FUZZ_CHECK(d.DataInt.size() == static_cast<std::size_t>(d.Nch));
    for (const auto& ch : d.DataInt) FUZZ_CHECK(ch.size() == static_cast<std::size_t>(d.NS));
    FUZZ_CHECK(d.DataInt2.size() == static_cast<std::size_t>(d.Nch2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string ext = FUZZ_SERIES_EXT;
    const std::string path =
        WriteScratch("in" + ext, std::string_view(reinterpret_cast<const char*>(data), size));
    FuzzPrompter p(static_cast<std::uint32_t>(size) * 0x9E3779B9u);
    ScopedPrompter scope(p);

    TSDFdata d;
    if (!d.ExecLoadHeader(path)) {
        // Refused with a reason, or the user declined the conversion of an old version.
        FUZZ_CHECK(p.messages > 0 || p.questions > 0);
        return 0;
    }
    CheckShape(d);
    const int bursts = std::min<int>(d.Iteration, 3);
    bool first = false;
    for (int k = 0; k < bursts; ++k) {
        if (d.LoadBlockData(k)) {
            CheckBurst(d);
            if (k == 0) first = true;
        }
    }
    // Written out as version 4 and read back, the header and burst 0 come back as they were.
    // A TSD record is saved with all its bursts (only for a few), an SDF header into a copy.
    if (first && (ext == ".sdf" || d.Iteration <= 3) && d.LoadBlockData(0)) {
        const auto int0 = d.DataInt;
        const auto int20 = d.DataInt2;
        const std::string out = ScratchPath("copy.sdf");
        std::error_code ec;
        std::filesystem::remove(out, ec);
        if (ext == ".sdf") std::filesystem::copy_file(path, out, ec);
        bool written = !ec && d.SaveSDFHeader(out);
        for (int k = 0; written && ext != ".sdf" && k < d.Iteration; ++k)
            written = d.LoadBlockData(k) && d.WriteSDFData(out, k);
        if (written) {
            TSDFdata r;
            FUZZ_CHECK(r.ExecLoadHeader(out));
            FUZZ_CHECK(r.Nch == d.Nch && r.Nch2 == d.Nch2 && r.NS == d.NS && r.DT == d.DT);
            FUZZ_CHECK(r.Iteration == d.Iteration);
            FUZZ_CHECK(r.SampInterUnit == d.SampInterUnit && r.BurstInterUnit == d.BurstInterUnit);
            FUZZ_CHECK(r.BurstInterval == d.BurstInterval);
            FUZZ_CHECK(std::memcmp(&r.StartTime, &d.StartTime, sizeof(double)) == 0);
            FUZZ_CHECK(r.LoadBlockData(0));
            FUZZ_CHECK(r.DataInt == int0);
            FUZZ_CHECK(r.DataInt2 == int20);
        }
    }

    // The same file opened as a data source (header dialog taken as read).
    FormulaEngine engine;
    TReadData rd(engine);
    TSeriesSource source;
    InstallSeriesLoaders(rd, source);
    std::vector<long long> masked;
    const int before = p.messages;
    if (rd.OpenSource(path, masked)) {
        FUZZ_CHECK(rd.Table.RowCount() >= 1);
        if (source.sdf.Iteration > 1) (void)source.ShowBurst(rd, source.sdf.Iteration);
        std::vector<std::string> Str(static_cast<std::size_t>(rd.Table.ColCount()));
        if (rd.NumberOfRow > 0) {
            source.RowTexts(0, Str);
            source.RowTexts(rd.NumberOfRow - 1, Str);
            (void)source.RowStampText(rd.NumberOfRow - 1);
        }
        (void)source.BurstStartText();
    } else {
        FUZZ_CHECK(p.messages > before || p.questions > 0);
    }
    return 0;
}
