// The fast line source and line counter must give exactly what TextLineReader gives: the same
// lines, in every line-end mix, across chunk boundaries, with non-ASCII lines turning up late.
#include <gtest/gtest.h>

#include <random>

#include "DataTestUtil.h"
#include "data/CsvLineSource.h"
#include "support/TextFile.h"

namespace curvalon {
namespace {

using testutil::ScratchDir;
using testutil::Spit;
using testutil::ToCp932;

std::vector<std::string> referenceLines(const std::string& path) {
    TextLineReader r;
    EXPECT_TRUE(r.open(path));
    std::vector<std::string> out;
    std::string line;
    while (r.readLine(line)) out.push_back(line);
    return out;
}

TEST(CsvLineSource, SameLinesAsTheReader) {
    ScratchDir dir;
    std::mt19937 rng(3);
    const std::string ends[] = {"\n", "\r\n", "\r"};
    std::vector<std::string> files = {"", "\n", "\r\n\r\n", "a", "a\r", "a\r\nb", "\r\r\n\n",
                                      std::string(kUtf8Bom) + "x,1\ny,2\n", std::string(kUtf8Bom)};
    // Long files whose line ends fall on every offset of a chunk boundary, with a non-ASCII
    // line far in (UTF-8 in one, code page 932 in the other).
    for (const std::string& late : {std::string("温度,1"), ToCp932("温度,1")}) {
        std::string s;
        while (s.size() < 3 * TCsvLineSource::kChunk) {
            s += std::string(rng() % 40, 'a') + "," + std::to_string(rng() % 1000);
            s += ends[rng() % 3];
        }
        s += late + "\r\n" + "b,2\r";
        files.push_back(s);
    }
    // LF only, with lines longer than a chunk and a CR LF split by a chunk boundary.
    {
        std::string s;
        while (s.size() < 2 * TCsvLineSource::kChunk) s += std::string(rng() % 30, 'b') + "\n";
        s += std::string(TCsvLineSource::kChunk + 5, 'c') + "\n\n";
        s.resize(3 * TCsvLineSource::kChunk - 1, 'd');
        s += "\r\nlast";
        files.push_back(s);
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::string path = dir.file("f" + std::to_string(f) + ".csv");
        Spit(path, files[f]);
        const auto expected = referenceLines(path);
        EXPECT_EQ(CountTextLines(path, {}), static_cast<long long>(expected.size())) << "file " << f;
        // Read every line, or skip every other one: the lines read must match.
        for (int mode = 0; mode < 2; ++mode) {
            TCsvLineSource src;
            ASSERT_TRUE(src.open(path, nullptr));
            std::string line;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                if (mode == 1 && i % 2 == 0 && i + 1 != expected.size()) {
                    ASSERT_TRUE(src.skipLine()) << "file " << f << " line " << i;
                    continue;
                }
                ASSERT_TRUE(src.readLine(line)) << "file " << f << " line " << i;
                ASSERT_EQ(line, expected[i]) << "file " << f << " line " << i;
            }
            EXPECT_FALSE(src.readLine(line)) << "file " << f;
            EXPECT_FALSE(src.failed());
            EXPECT_EQ(src.lineCount(), static_cast<long long>(expected.size()));
        }
    }
}

}  // namespace
}  // namespace curvalon
