#include "engine/core/format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace engine {

namespace {

// The exact digits of a whole float or double, without its sign; printf's %.0f is exact in glibc and musl alike.
std::string WholeDigits(double value) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", std::fabs(value));
    return buf;
}

// A finite float as the shortest digits that read back to it: digits d.ddd (no leading or trailing
// zeros, "0" for zero) times 10^exponent.
struct Shortest {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

template <class T>
Shortest ShortestDigits(T value) {
    // 1. The shortest digits that read back to the same value of its type (fmt's Dragonbox), in whatever
    //    layout fmt picks: "37.5", "1e+20", "0.001", "123456790".
    const std::string text = fmt::format("{}", value);
    const bool negative = text[0] == '-';
    std::string digits;
    int point = -1;  // digits before the decimal point in fmt's text
    size_t i = negative ? 1 : 0;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.')
            point = int(digits.size());
        else
            digits += text[i];
    }
    if (point < 0) point = int(digits.size());
    if (i < text.size()) point += std::atoi(text.c_str() + i + 1);
    // 2. As d.ddd x 10^exponent, without the zeros fmt padded with.
    size_t lead = 0;
    while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
    digits.erase(0, lead);
    point -= int(lead);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return {negative, digits, point - 1};
}

}  // namespace

namespace {

template <class T>
std::string General(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // The same text as std::to_chars(float) on every platform (libc++ 13 has none for floats), so a save
    // written in the browser is byte for byte the one the desktop writes.
    const auto [negative, digits, exponent] = ShortestDigits(value);
    const int n = int(digits.size());
    // 3. Fixed and scientific; to_chars takes the shorter, fixed on a tie.
    std::string fixed;
    if (digits == "0")
        fixed = "0";
    else if (exponent >= n - 1)
        fixed = WholeDigits(value);  // to_chars writes a whole number's exact digits, not padded zeros
    else if (exponent >= 0)
        fixed = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
    else
        fixed = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    std::string sci = digits.substr(0, 1);
    if (n > 1) sci += "." + digits.substr(1);
    sci += fmt::format("e{}{:02}", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    const std::string& shortest = fixed.size() <= sci.size() ? fixed : sci;
    return negative ? "-" + shortest : shortest;
}

}  // namespace

std::string FormatGeneral(float value) { return General(value); }
std::string FormatGeneral(double value) { return General(value); }

std::string FormatPlain(float value) {
    if (!(std::fabs(value) < 1e15f)) return FormatGeneral(value);
    const auto [negative, digits, exponent] = ShortestDigits(value);
    const int n = int(digits.size());
    // The digits placed around the point: zeros fill up to it, or lead after it.
    std::string out;
    if (digits == "0")
        out = "0";
    else if (exponent >= n - 1)
        out = digits + std::string(size_t(exponent - n + 1), '0');
    else if (exponent >= 0)
        out = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
    else
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    return negative ? "-" + out : out;
}

namespace {

// What the pattern "0.0" works from: a float's 7 significant digits, a double's 15 (as many as each
// reads back), and the width of the integers the fast path needs for the exact value.
template <class T>
struct Fixed1Traits;
template <>
struct Fixed1Traits<float> {
    using Wide = uint64_t;
    static constexpr int kMantissaBits = 24, kDigits = 7;
};
#ifdef __SIZEOF_INT128__
template <>
struct Fixed1Traits<double> {
    using Wide = unsigned __int128;
    static constexpr int kMantissaBits = 53, kDigits = 15;
};
#endif

constexpr uint64_t kPow10[] = {1,
                               10,
                               100,
                               1000,
                               10000,
                               100000,
                               1000000,
                               10000000,
                               100000000,
                               1000000000,
                               10000000000ull,
                               100000000000ull,
                               1000000000000ull,
                               10000000000000ull,
                               100000000000000ull,
                               1000000000000000ull,
                               10000000000000000ull};

// FormatFixed1 for 0.01 <= |value| < 10^12, in integers: a game may format a few labels an event, a
// few hundred events a second, and printf with the strings around it cost ~900 instructions a label. The same text to the
// byte: the significant digits are the exact value rounded half to even, as printf rounds, and the
// decimal is then rounded half away from zero from those digits alone.
template <class T>
bool FastFixed1(T value, std::string& out) {
    using Wide = typename Fixed1Traits<T>::Wide;
    constexpr int kBits = Fixed1Traits<T>::kMantissaBits, kDigits = Fixed1Traits<T>::kDigits;
    const double a = std::fabs(double(value));
    if (!(a >= 0.01 && a < 1e12)) return false;
    const uint64_t low = kPow10[kDigits - 1], high = kPow10[kDigits];
    // 1. a = m x 2^(p - kBits) exactly, m a whole number below 2^kBits.
    int p = 0;
    const double fraction = std::frexp(a, &p);
    const uint64_t m = uint64_t(std::ldexp(fraction, kBits));
    // 2. The decimal exponent e with 10^e <= a < 10^(e+1), from a guess checked in integers.
    int e = int(std::floor(std::log10(a)));
    uint64_t n = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // a / 10^(e - kDigits + 1) = num / den, both exact in Wide over this range.
        const int k = kDigits - 1 - e;
        Wide num = m, den = 1;
        if (p >= kBits) num <<= (p - kBits); else den <<= (kBits - p);
        if (k >= 0) num *= kPow10[k]; else den *= kPow10[-k];
        const Wide whole = num / den, rest = num % den;
        if (whole >= high) { ++e; continue; }
        if (whole < low) { --e; continue; }
        // Half to even on the exact remainder.
        n = uint64_t(whole) + ((2 * rest > den || (2 * rest == den && (whole & 1))) ? 1 : 0);
        if (n == high) {
            n = low;
            ++e;
        }
        break;
    }
    if (n == 0) return false;
    // 3. Hundredths from the significant digits, then tenths half away from zero.
    const int f = kDigits - 1 - e;  // digits of n after the decimal point
    uint64_t hundredths;
    if (f >= 2)
        hundredths = n / kPow10[f - 2];
    else
        hundredths = n * kPow10[2 - f];
    const uint64_t tenths = hundredths / 10 + (hundredths % 10 >= 5 ? 1 : 0);
    char buf[32];
    char* end = buf + sizeof buf;
    char* q = end;
    *--q = char('0' + tenths % 10);
    *--q = '.';
    uint64_t whole = tenths / 10;
    do {
        *--q = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    if (value < 0 && tenths != 0) *--q = '-';
    out.assign(q, end);
    return true;
}

// The pattern "0.0" from `digits` significant digits of `value`, by printf (exact in glibc and musl).
std::string Fixed1(double value, int digits) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // 1. The significant digits, as decimal digits and a decimal exponent: d.ddd... x 10^e.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, value);
    const bool negative = buf[0] == '-';
    const char* p = buf + (negative ? 1 : 0);
    std::string significant;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') significant += *p;
    const int exponent = std::atoi(p + 1);
    // 2. Place the digits: integer part and fraction.
    int pointPos = exponent + 1;  // digits before the decimal point
    std::string intPart, frac;
    if (pointPos <= 0) {
        intPart = "0";
        frac = std::string(size_t(-pointPos), '0') + significant;
    } else if (pointPos >= int(significant.size())) {
        intPart = significant + std::string(size_t(pointPos) - significant.size(), '0');
    } else {
        intPart = significant.substr(0, size_t(pointPos));
        frac = significant.substr(size_t(pointPos));
    }
    // 3. One decimal, half away from zero: look at the second decimal only (the text is exact now).
    int first = frac.size() > 0 ? frac[0] - '0' : 0;
    const int second = frac.size() > 1 ? frac[1] - '0' : 0;
    if (second >= 5) {
        ++first;
        if (first == 10) {
            first = 0;
            // carry into the integer part
            int i = int(intPart.size()) - 1;
            while (i >= 0 && intPart[size_t(i)] == '9') intPart[size_t(i--)] = '0';
            if (i < 0)
                intPart.insert(intPart.begin(), '1');
            else
                ++intPart[size_t(i)];
        }
    }
    std::string out = intPart + "." + char('0' + first);
    const bool zero = out == std::string(intPart.size(), '0') + ".0";
    if (negative && !zero) out = "-" + out;
    return out;
}

}  // namespace

std::string FormatFixed1(float value) {
    if (std::string fast; FastFixed1(value, fast)) return fast;
    return Fixed1(double(value), 7);
}

std::string FormatFixed1(double value) {
#ifdef __SIZEOF_INT128__
    if (std::string fast; FastFixed1(value, fast)) return fast;
#endif
    return Fixed1(value, 15);
}

}  // namespace engine
