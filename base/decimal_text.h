// Decimal numbers as text, read and written the same in every locale.
//
// The C library's strtod, sscanf("%lf") and printf("%g") follow the
// process's locale, and the window (Qt sets the user's locale) or a host
// program that loads the engine library may run under one whose decimal
// mark is a comma: "0.5" would then read as 0 and 0.5 would be written
// "0,5". Every number the program reads from or writes to a file, and the
// numbers of the window's fields, go through these instead; they always
// use '.' and never look at the locale.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane {

namespace decimal_detail {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// For a decimal number beyond the range of double (text is the number
// without its sign): true when it is too large, false when too small.
inline bool tooLarge(std::string_view text) {
    std::size_t i = 0;
    long long order = 0;  // the power of ten of the first significant digit, plus one
    bool significant = false;
    for (; i < text.size() && isDigit(text[i]); ++i)
        if (significant || text[i] != '0') {
            significant = true;
            ++order;
        }
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit(text[i]); ++i)
            if (!significant) {
                if (text[i] != '0')
                    significant = true;
                else
                    --order;
            }
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        for (; i < text.size() && isDigit(text[i]); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1LL << 40);
        if (negative) exponent = -exponent;
    }
    return order + exponent > 0;
}

}  // namespace decimal_detail

// The decimal number at the start of text ("-1.5e3", "+2", ".5", "inf",
// "nan"), as strtod reads it in the "C" locale, except that no blanks are
// skipped and hexadecimal is not read ("0x10" is the number 0, one
// character long). used is the number of characters read, 0 when text does
// not begin with a number. A value beyond the range of double reads as
// +-infinity, one too small for it as +-0, as strtod gives them.
inline double readDecimalPrefix(std::string_view text, std::size_t& used) {
    used = 0;
    std::size_t skip = 0;
    if (!text.empty() && text[0] == '+') {
        if (text.size() > 1 && (text[1] == '+' || text[1] == '-')) return 0;
        skip = 1;
    }
    const char* first = text.data() + skip;
    const char* last = text.data() + text.size();
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::invalid_argument) return 0;
    used = static_cast<std::size_t>(end - text.data());
    if (error == std::errc::result_out_of_range) {
        const bool negative = *first == '-';
        const std::string_view magnitude(first + (negative ? 1 : 0), static_cast<std::size_t>(end - first) - negative);
        value = decimal_detail::tooLarge(magnitude) ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -value : value;
    }
    return value;
}

// text is one decimal number and nothing else (no blanks around it).
inline std::optional<double> readDecimal(std::string_view text) {
    std::size_t used = 0;
    const double value = readDecimalPrefix(text, used);
    if (used == 0 || used != text.size()) return std::nullopt;
    return value;
}

// value as printf("%g") writes it in the "C" locale: "0.5", "1e+06",
// "-3", "inf".
inline std::string decimalText(double value) {
    char text[48];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace corvane
