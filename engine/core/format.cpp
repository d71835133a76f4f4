#include "engine/core/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine {

std::string FormatGeneral(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FormatFixed1(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // 1. Seven significant digits, as decimal digits and a decimal exponent: d.dddddd x 10^e.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", double(value));
    const bool negative = buf[0] == '-';
    const char* p = buf + (negative ? 1 : 0);
    std::string digits;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    const int exponent = std::atoi(p + 1);
    // 2. Place the digits: integer part and fraction, value = digits x 10^(exponent - 6).
    int pointPos = exponent + 1;  // digits before the decimal point
    std::string intPart, frac;
    if (pointPos <= 0) {
        intPart = "0";
        frac = std::string(size_t(-pointPos), '0') + digits;
    } else if (pointPos >= int(digits.size())) {
        intPart = digits + std::string(size_t(pointPos) - digits.size(), '0');
    } else {
        intPart = digits.substr(0, size_t(pointPos));
        frac = digits.substr(size_t(pointPos));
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

}  // namespace engine
