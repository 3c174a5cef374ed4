// Decimal numbers as text: read as strtod reads them in the "C" locale
// (without hexadecimal), written as printf("%g") writes them there, and the
// same under a locale whose decimal mark is a comma.
#include "base/decimal_text.h"
#include "tests/support/german_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace corvane {
namespace {

// Checks reading and writing of decimal text against fixed expectations and against snprintf. One
// table of prefix cases gives the text, the value and the number of characters used; checkPrefixes
// runs it once in the plain locale and once while a comma locale is in force, so both must give
// identical results.
struct PrefixCase {
    const char* text;
    double value;
    std::size_t used;
};
constexpr double Inf = std::numeric_limits<double>::infinity();
// A lone exponent mark is not consumed, so "1e" uses 1 character. Range is judged on the whole
// number: "123456789e301" overflows although 301 is in range, while "0.001e309" is a finite 1e306.
const PrefixCase prefixCases[] = {
    {"0.5", 0.5, 3},          {"-1.5e3", -1500, 6},       {"+2", 2, 2},           {".5", 0.5, 2},
    {"5.", 5, 2},             {"1e3x", 1000, 3},          {"1e", 1, 1},           {"0x10", 0, 1},
    {"0,5", 0, 1},            {"10abc", 10, 2},           {"inf", Inf, 3},        {"-infinity", -Inf, 9},
    {"1e400", Inf, 5},        {"-1e400", -Inf, 6},        {"1e-400", 0, 6},       {"-1e-400", -0.0, 7},
    {"0.0000001e-330", 0, 14}, {"123456789e301", Inf, 13}, {"0.001e309", 1e306, 9}, {"", 0, 0},
    {"abc", 0, 0},            {"+-1", 0, 0},              {"++1", 0, 0},          {" 1", 0, 0},
    {"-", 0, 0},              {".", 0, 0},                {"e5", 0, 0},
};

void checkPrefixes(const char* where) {
    for (const PrefixCase& c : prefixCases) {
        // No case expects 99, so a call that leaves the count unset fails even where 0 is
        // expected.
        std::size_t used = 99;
        const double value = readDecimalPrefix(c.text, used);
        EXPECT_EQ(used, c.used) << where << " " << c.text;
        EXPECT_EQ(value, c.value) << where << " " << c.text;
        // -0.0 equals 0.0, so only the sign bit tells "-1e-400" from "1e-400".
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << where << " " << c.text;
    }
    std::size_t used = 0;
    // NaN equals nothing, itself included, so it can't be a row of the table.
    EXPECT_TRUE(std::isnan(readDecimalPrefix("nan", used)));
    EXPECT_EQ(used, 3u);
}

TEST(DecimalText, ReadsTheNumberATextBeginsWith) { checkPrefixes("C locale"); }

TEST(DecimalText, AWholeNumberAndNothingElse) {
    EXPECT_EQ(readDecimal("0.25"), 0.25);
    EXPECT_EQ(readDecimal("-3"), -3.0);
    EXPECT_EQ(readDecimal("1e2"), 100.0);
    for (const char* text : {"", "0x10", "10abc", "0,5", " 1", "1 ", "+", "1e"})
        EXPECT_FALSE(readDecimal(text).has_value()) << text;
}

// decimalText writes what printf("%g") writes in the "C" locale.
TEST(DecimalText, WritesAsPercentGInTheCLocale) {
    // The fixed seed gives the same values on every run.
    std::mt19937_64 random(7);
    std::vector<double> values = {0, -0.0, 0.5, 0.7f, 0.55f, 1e6, 123456, 1234567, 1e-5, 1e-4, 2.14748e9, -1e300,
                                  Inf, -Inf, 5e-324, 1e308};
    for (int i = 0; i < 2000; ++i) {
        double v = 0;
        const std::uint64_t bits = random();
        std::memcpy(&v, &bits, sizeof v);
        // Random bits can also form NaN or an infinity; the infinities are already in the list.
        if (std::isfinite(v)) values.push_back(v);
        // Multiples of 1/64 from -1562.5 up are exact in binary, and some, such as 100.0625, lie
        // halfway between two six-digit results.
        values.push_back(static_cast<double>(static_cast<int>(random() % 200000) - 100000) / 64.0);
    }
    for (const double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", v);
        EXPECT_EQ(decimalText(v), expected) << v;
    }
}

TEST(DecimalText, TheSameUnderACommaLocale) {
    const test::GermanLocale german;
    if (!german.ok()) GTEST_SKIP() << test::GermanLocale::Missing;
    // Proves that the comma locale is in force, without which the checks below would show nothing
    // new.
    char localeForm[16];
    std::snprintf(localeForm, sizeof localeForm, "%g", 0.5);
    EXPECT_STREQ(localeForm, "0,5");  // what the C library does here
    EXPECT_EQ(decimalText(0.5), "0.5");
    EXPECT_EQ(decimalText(-1.25e-7), "-1.25e-07");
    checkPrefixes("de_DE.UTF-8");
    EXPECT_EQ(readDecimal("0.5"), 0.5);
    EXPECT_FALSE(readDecimal("0,5").has_value());
}

}  // namespace
}  // namespace corvane
