#include "support/NumberFormat.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <clocale>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace curvalon {
namespace {

struct GeneralCase {
    double v;
    int precision;
    int expDigits;
    const char* expected;
};

void PrintTo(const GeneralCase& c, std::ostream* os) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", c.v);
    *os << buf << " p=" << c.precision << " e=" << c.expDigits << " -> " << c.expected;
}

class FormatGeneralTable : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(FormatGeneralTable, PrintsExpectedText) {
    const GeneralCase& c = GetParam();
    EXPECT_EQ(FormatGeneral(c.v, c.precision, c.expDigits), c.expected);
}

// Result tables: 7 digits, exponent of at least two digits.
INSTANTIATE_TEST_SUITE_P(TableDefaults, FormatGeneralTable, ::testing::Values(
    GeneralCase{3.14159265358979, 7, 2, "3.141593"},
    GeneralCase{1234567, 7, 2, "1234567"},
    GeneralCase{12345678, 7, 2, "1.234568E07"},
    GeneralCase{1e7, 7, 2, "1E07"},
    GeneralCase{9999999, 7, 2, "9999999"},
    GeneralCase{1200000, 7, 2, "1200000"},
    GeneralCase{100.5, 7, 2, "100.5"},
    GeneralCase{0.1 + 0.2, 7, 2, "0.3"},
    GeneralCase{-2.5, 7, 2, "-2.5"},
    GeneralCase{0.00001, 7, 2, "0.00001"},
    GeneralCase{0.000012345678, 7, 2, "0.00001234568"},
    GeneralCase{0.000001234, 7, 2, "1.234E-06"},
    GeneralCase{-0.000001234, 7, 2, "-1.234E-06"},
    GeneralCase{0.0000099999, 7, 2, "9.9999E-06"},
    GeneralCase{1e20, 7, 2, "1E20"},
    GeneralCase{-1e20, 7, 2, "-1E20"},
    GeneralCase{1e100, 7, 2, "1E100"},
    GeneralCase{1.5e-100, 7, 2, "1.5E-100"},
    GeneralCase{std::numeric_limits<double>::max(), 7, 2, "1.797693E308"},
    GeneralCase{std::numeric_limits<double>::denorm_min(), 7, 2, "4.940656E-324"},
    GeneralCase{0.0, 7, 2, "0"},
    GeneralCase{-0.0, 7, 2, "0"}));

// The notation is chosen on the value after rounding: rounding can carry it over either limit.
INSTANTIATE_TEST_SUITE_P(RoundingDecidesNotation, FormatGeneralTable, ::testing::Values(
    GeneralCase{9999999.5, 7, 2, "1E07"},
    GeneralCase{99999994, 7, 2, "9.999999E07"},
    GeneralCase{0.0000099999996, 7, 2, "0.00001"},
    GeneralCase{0.0000099999994, 7, 2, "9.999999E-06"},
    GeneralCase{9.9999996, 7, 2, "10"},
    GeneralCase{0.099999999, 7, 2, "0.1"}));

// Digits are those of the double's exact value, not of the literal: 1.0000015, 0.15 and 2.675
// are stored just below the half, 1.0000005 and 0.45 just above it.
INSTANTIATE_TEST_SUITE_P(ExactValueRounding, FormatGeneralTable, ::testing::Values(
    GeneralCase{1.0000015, 7, 2, "1.000001"},
    GeneralCase{0.15, 1, 2, "0.1"},
    GeneralCase{2.675, 3, 2, "2.67"},
    GeneralCase{1.0000005, 7, 2, "1.000001"},
    GeneralCase{0.45, 1, 2, "0.5"}));

// Values exactly halfway round away from zero, not to even.
INSTANTIATE_TEST_SUITE_P(ExactTies, FormatGeneralTable, ::testing::Values(
    GeneralCase{0.125, 2, 2, "0.13"},
    GeneralCase{-0.125, 2, 2, "-0.13"},
    GeneralCase{2.5, 1, 2, "3"},
    GeneralCase{-2.5, 1, 2, "-3"},
    GeneralCase{1234568.5, 7, 2, "1234569"},
    GeneralCase{9.5, 1, 2, "1E01"},
    GeneralCase{9.5367431640625e-7, 13, 2, "9.536743164063E-07"},  // 2^-20
    GeneralCase{2.5e10, 1, 2, "3E10"},
    GeneralCase{2.5e10, 2, 2, "2.5E10"},
    GeneralCase{25, 1, 0, "3E1"}));

// Curve files: 5 digits. Ini files: 15 digits, exponent without padding.
INSTANTIATE_TEST_SUITE_P(OtherPrecisions, FormatGeneralTable, ::testing::Values(
    GeneralCase{3.14159265, 5, 2, "3.1416"},
    GeneralCase{123456, 5, 2, "1.2346E05"},
    GeneralCase{99999, 5, 2, "99999"},
    GeneralCase{1e-5, 15, 0, "0.00001"},
    GeneralCase{1.5e-7, 15, 0, "1.5E-7"},
    GeneralCase{1e20, 15, 0, "1E20"},
    GeneralCase{0.1, 15, 0, "0.1"},
    GeneralCase{1.0 / 3.0, 15, 0, "0.333333333333333"},
    GeneralCase{123456789012345, 15, 0, "123456789012345"},
    GeneralCase{1234567890123456, 15, 0, "1.23456789012346E15"},
    GeneralCase{2500, 15, 0, "2500"},
    GeneralCase{1e20, 7, 3, "1E020"}));

TEST(FormatGeneral, NonFiniteValuesHaveFixedTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int p : {5, 7, 15}) {
        EXPECT_EQ(FormatGeneral(inf, p), "INF");
        EXPECT_EQ(FormatGeneral(-inf, p), "-INF");
        EXPECT_EQ(FormatGeneral(nan, p), "NAN");
        EXPECT_EQ(FormatGeneral(-nan, p), "NAN");
    }
    EXPECT_EQ(FormatFixed(inf, 5), "INF");
    EXPECT_EQ(FormatFixed(-inf, 5), "-INF");
    EXPECT_EQ(FormatFixed(nan, 5), "NAN");
}

// True when v lies exactly halfway at `digits` significant digits, judged from the C library's
// exact expansion of v.
bool IsExactTie(double v, int digits) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, "%.800e", std::fabs(v));
    std::string d;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.push_back(*p);
    return d[static_cast<std::size_t>(digits)] == '5' &&
           d.find_first_not_of('0', static_cast<std::size_t>(digits) + 1) == std::string::npos;
}

// Checks many values against the C library: parsing the text must give the same number as
// parsing printf's rounding to the same digits (an exact tie rounded away from zero), and the notation must follow the rule for that rounded value.
TEST(FormatGeneral, AgreesWithPrintfOnRandomValues) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    std::uniform_int_distribution<int> expo(-30, 30);
    std::uniform_int_distribution<int> prec(1, 17);
    for (int i = 0; i < 20000; ++i) {
        const double v = (i % 2 ? -1 : 1) * mant(rng) * std::pow(10.0, expo(rng));
        const int p = prec(rng);
        const int ed = i % 3;
        const std::string text = FormatGeneral(v, p, ed);
        // glibc's printf rounds in the current rounding mode: for a tie, rounding toward the
        // infinity on v's side is rounding away from zero.
        const bool tie = IsExactTie(v, p);
        if (tie) std::fesetround(v > 0 ? FE_UPWARD : FE_DOWNWARD);
        char ref[64];
        std::snprintf(ref, sizeof ref, "%.*e", p - 1, v);
        std::fesetround(FE_TONEAREST);
        const double rounded = std::strtod(ref, nullptr);
        SCOPED_TRACE(text + " vs " + ref);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), rounded);

        const double mag = std::fabs(rounded);
        const bool fixed = mag >= 0.00001 && mag < std::pow(10.0, p);
        const auto e = text.find('E');
        ASSERT_EQ(e == std::string::npos, fixed);
        if (e != std::string::npos) {
            ASSERT_NE(text[e + 1], '+');
            const std::string digits = text.substr(e + 1 + (text[e + 1] == '-'));
            ASSERT_GE(static_cast<int>(digits.size()), ed);
            const std::string mantissa = text.substr(0, e);
            if (mantissa.find('.') != std::string::npos) {
                ASSERT_NE(mantissa.back(), '0');
            }
        } else if (text.find('.') != std::string::npos) {
            ASSERT_NE(text.back(), '0');
            ASSERT_NE(text.back(), '.');
        }
    }
}

TEST(FormatGeneral, SeventeenDigitsRoundTrip) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 5000; ++i) {
        double v;
        do {
            const std::uint64_t bits = rng();
            std::memcpy(&v, &bits, sizeof v);
        } while (!std::isfinite(v));
        const std::string text = FormatGeneral(v, 17);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    }
}

// The desktop program runs under the user's locale; the decimal mark must stay ".".
// (Needs a decimal-comma locale: scripts/deps.sh generates de_DE.UTF-8 when it is missing.)
TEST(FormatGeneral, IgnoresTheNumericLocale) {
    struct RestoreLocale {
        std::string saved = std::setlocale(LC_NUMERIC, nullptr);
        ~RestoreLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
    } restore;
    bool found = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            found = true;
            break;
        }
    ASSERT_TRUE(found)
        << "no locale with a decimal comma installed (scripts/deps.sh generates de_DE.UTF-8)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale does not change printf";
    EXPECT_EQ(FormatGeneral(3.14159265358979), "3.141593");
    EXPECT_EQ(FormatGeneral(1.5e-7, 15, 0), "1.5E-7");
    EXPECT_EQ(FormatFixed(0.5, 5), "0.50000");
}

TEST(FormatFixed, PrintsExactDecimals) {
    struct Case {
        double v;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {0.0123456, 5, "0.01235"},
        {0.5, 5, "0.50000"},
        {0.0, 5, "0.00000"},
        {-0.000001, 5, "0.00000"},   // rounds to zero: no sign
        {-0.0, 5, "0.00000"},
        {-1.5, 1, "-1.5"},
        {0.125, 2, "0.13"},          // exact tie: away from zero
        {-0.125, 2, "-0.13"},
        {2.5, 0, "3"},
        {0.99999, 4, "1.0000"},
        {0.000005, 5, "0.00001"},    // stored just above the half
        {1.005, 2, "1.00"},          // stored just below the half
        {123.456, 0, "123"},
        {1e20, 2, "100000000000000000000.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.v, c.decimals), c.expected) << c.v;
}

TEST(FormatInt, WritesDecimal) {
    EXPECT_EQ(FormatInt(0), "0");
    EXPECT_EQ(FormatInt(-42), "-42");
    EXPECT_EQ(FormatInt(1234567890123LL), "1234567890123");
    EXPECT_EQ(FormatInt(LLONG_MIN), "-9223372036854775808");
    EXPECT_EQ(FormatInt(LLONG_MAX), "9223372036854775807");
}

}  // namespace
}  // namespace curvalon
