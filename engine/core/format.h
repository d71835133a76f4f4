#pragma once
// Number formats of the interface, for 32-bit floats (and for doubles: a running sum that outgrows a
// float's digits).
#include <string>

namespace engine {

// Pattern "0.0": rounded to 7 significant digits, then to one decimal, half away from zero
// (0.15f gives "0.2", 0.35f gives "0.4", -0.05f gives "-0.1").
std::string FormatFixed1(float value);
// The same pattern for a double, from its 15 significant digits (as many as a double reads back).
std::string FormatFixed1(double value);
// General format: the shortest text that reads back to the same float, no trailing zeros, no decimal
// point for whole values ("25", "37.5", "2.0000002"), laid out as std::to_chars does ("1e+08").
// The save file and the price labels write their floats with this one function.
std::string FormatGeneral(float value);
// The same for a double: the shortest text that reads back to the same double.
std::string FormatGeneral(double value);
// The price labels: the same shortest digits as FormatGeneral, written out plainly below 10^15 in size,
// so a price reads "100000", never "1e+05" ("25", "37.5", "123456790"); only beyond that, where no
// player gets, FormatGeneral's text ("1e+15").
std::string FormatPlain(float value);

}  // namespace engine
