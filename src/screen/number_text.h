#pragma once

#include <string>

namespace updater::screen {

/// A number right-aligned in a field of `width` positions with `decimals`
/// decimals, leading blanks kept: the integer digits (at least one), "-"
/// directly before them for a negative value that does not round to 0, "."
/// and the decimals; rounding half away from zero. A width below 1 counts as
/// 10; decimals count only when above 0 with a width above 1. A value that
/// does not fit (or is not finite) gives the field full of "*".
[[nodiscard]] std::string FormatNumberField(double value, double width,
                                            double decimals = 0);

/// The number in its field as above, with the leading blanks removed.
[[nodiscard]] std::string LSTR(double value, double width, double decimals = 0);

/// A number without a field: a whole number as its plain digits, "-" in
/// front when negative; a fraction with the decimals it needs.
[[nodiscard]] std::string LSTR(double value);

}  // namespace updater::screen
