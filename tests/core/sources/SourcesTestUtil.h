#pragma once
// Helpers for the time-series and workbook tests: an SDF writer of every format version that
// lays the bytes out on its own (it shares no code with the reader), and fixture paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/support/SupportTestUtil.h"

namespace curvalon::testutil {

inline std::string SourceFixture(const std::string& name) {
    return std::string(CURVALON_TEST_DATA) + "/sources/" + name;
}

struct SdfChannel {
    std::string item, unit;
    float a = 1, b = 0;
};

// An SDF file as bytes. bursts[k] holds NS * Nch sample-major raw values followed by Nch2
// burst-channel values.
struct SdfSpec {
    int version = 4;
    std::string comment = "test";
    int nch = 2, nch2 = 0;
    std::int32_t ns = 3;
    std::int32_t dt = 100;          // version 1: milliseconds
    std::uint8_t sampUnit = 1;      // msec
    std::int16_t iteration = 1;
    std::int32_t burstInterval = 10;
    std::uint8_t burstUnit = 2;     // sec
    double start = 45366.5;         // 2024/03/15 12:00
    std::vector<SdfChannel> channels;
    std::vector<std::vector<std::int16_t>> bursts;
    std::string extComment;         // version 4: stored at the end when not empty
};

inline void PutBytes(std::string& s, std::size_t at, const void* p, std::size_t n) {
    if (s.size() < at + n) s.resize(at + n, ' ');
    std::memcpy(s.data() + at, p, n);
}
template <class T>
void PutLE(std::string& s, std::size_t at, T v) {  // the test machine is little-endian
    PutBytes(s, at, &v, sizeof v);
}

inline std::string SdfBytes(const SdfSpec& sp) {
    std::string s(256, ' ');
    const std::string magic = "Standard Burst-Interval Data Format Ver." + std::to_string(sp.version);
    PutBytes(s, 0, magic.data(), magic.size());
    PutBytes(s, 50, sp.comment.data(), std::min<std::size_t>(160, sp.comment.size()));
    PutLE<std::int16_t>(s, 210, static_cast<std::int16_t>(sp.nch));
    PutLE<std::int16_t>(s, 212, static_cast<std::int16_t>(sp.nch2));
    PutLE<std::int32_t>(s, 214, sp.ns);
    PutLE<std::int32_t>(s, 218, sp.dt);
    std::size_t p = 222;
    if (sp.version > 1) s[p++] = static_cast<char>(sp.sampUnit);
    PutLE<std::int16_t>(s, p, sp.iteration);
    PutLE<std::int32_t>(s, p + 2, sp.burstInterval);
    p += 6;
    if (sp.version > 1) s[p++] = static_cast<char>(sp.burstUnit);
    PutLE<double>(s, p, sp.start);
    p += 8;
    const int chs = sp.nch + sp.nch2;
    const std::size_t nrec = 1 + static_cast<std::size_t>((chs + 7) / 8);
    for (int i = 0; i < chs && i < static_cast<int>(sp.channels.size()); ++i) {
        const auto& c = sp.channels[static_cast<std::size_t>(i)];
        const std::size_t r = 256 + 32 * static_cast<std::size_t>(i);
        std::string item = c.item, unit = c.unit;
        item.resize(16, ' ');
        unit.resize(8, ' ');
        PutBytes(s, r, item.data(), 16);
        PutBytes(s, r + 16, unit.data(), 8);
        PutLE<float>(s, r + 24, c.a);
        PutLE<float>(s, r + 28, c.b);
    }
    s.resize(nrec * 256, ' ');
    const std::size_t values = static_cast<std::size_t>(sp.ns) * static_cast<std::size_t>(sp.nch) +
                               static_cast<std::size_t>(sp.nch2);
    // Versions 1 to 3 pad every burst to whole 256-byte records.
    const std::size_t block = sp.version < 4 ? (values * 2 + 255) / 256 * 256 : values * 2;
    for (std::size_t k = 0; k < sp.bursts.size(); ++k) {
        const std::size_t at = nrec * 256 + k * block;
        for (std::size_t i = 0; i < values; ++i) PutLE<std::int16_t>(s, at + 2 * i, sp.bursts[k][i]);
        if (sp.version < 4) s.resize(at + block, '\0');
    }
    if (sp.version == 4) {
        if (!sp.extComment.empty()) {
            const std::int64_t addr = static_cast<std::int64_t>(s.size());
            PutLE<std::int64_t>(s, 238, addr);
            PutLE<std::uint16_t>(s, s.size(), static_cast<std::uint16_t>(sp.extComment.size()));
            s += sp.extComment;
        } else {
            PutLE<std::int64_t>(s, 238, 0);
        }
    }
    return s;
}

}  // namespace curvalon::testutil
