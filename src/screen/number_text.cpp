/*
 * Formats doubles as text. FormatNumberField scales the value to an integer, prints its digits and
 * splits off the decimals into a right-aligned field. LSTR with a width trims that field's leading
 * blanks, and LSTR without a width prints with no field at all.
 */
#include "screen/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace updater::screen {

std::string FormatNumberField(double value, double width, double decimals) {
  // A width that is not finite or is too large falls back to 10; fractions are cut toward zero, so
  // 5.9 gives 5.
  int w = std::isfinite(width) && std::fabs(width) < 1e6
              ? static_cast<int>(width)
              : 10;
  if (w < 1) {
    w = 10;
  }
  int d = 0;
  if (std::isfinite(decimals) && decimals > 0 && w > 1) {
    // Huge decimals become w, which leaves integer_positions below 1 and so gives the field of
    // stars.
    d = decimals < 1e6 ? static_cast<int>(decimals) : w;
  }
  const std::string stars(static_cast<std::size_t>(w), '*');
  // The decimal point takes one position.
  const int integer_positions = d > 0 ? w - d - 1 : w;
  if (!std::isfinite(value) || integer_positions < 1) {
    return stars;
  }
  // std::round rounds halves away from zero; 3.14159 with d = 2 scales to 314, giving integer "3"
  // and decimals "14".
  const long double scaled =
      std::round(std::fabs(static_cast<long double>(value)) *
                 std::pow(10.0L, d));
  if (!std::isfinite(scaled)) {
    return stars;
  }
  char raw[5000];  // a long double has at most 4933 integer digits
  std::snprintf(raw, sizeof raw, "%.0Lf", scaled);
  std::string digits = raw;
  // Zero padding keeps one integer digit: 0.05 with d = 2 scales to 5, becoming "005", so the
  // integer part is "0" and the decimals are "05".
  if (digits.size() < static_cast<std::size_t>(d) + 1) {
    digits.insert(0, static_cast<std::size_t>(d) + 1 - digits.size(), '0');
  }
  std::string integer = digits.substr(0, digits.size() - static_cast<std::size_t>(d));
  // The sign is added only when the rounded value is non-zero, so -0.001 with d = 2 gives "0.00".
  if (value < 0 && scaled != 0) {
    integer.insert(0, 1, '-');
  }
  // The minus sign counts against the integer positions.
  if (integer.size() > static_cast<std::size_t>(integer_positions)) {
    return stars;
  }
  std::string field(static_cast<std::size_t>(integer_positions) - integer.size(), ' ');
  field += integer;
  if (d > 0) {
    field += '.';
    field += digits.substr(digits.size() - static_cast<std::size_t>(d));
  }
  return field;
}

std::string LSTR(double value, double width, double decimals) {
  std::string field = FormatNumberField(value, width, decimals);
  const std::size_t first = field.find_first_not_of(' ');
  return first == std::string::npos ? std::string{} : field.substr(first);
}

std::string LSTR(double value) {
  if (!std::isfinite(value)) {
    return "*";
  }
  // Whole numbers below 1e18 in magnitude go through long long; other values use the shortest
  // fixed notation that reads back to the same double, e.g. 0.1 gives "0.1".
  if (value == std::trunc(value) && std::fabs(value) < 1e18) {
    return std::to_string(static_cast<long long>(value));
  }
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value,
                                    std::chars_format::fixed);
  return std::string(text, result.ptr);
}

}  // namespace updater::screen
