#pragma once

#include <string_view>

namespace updater::download {

/// The length that the last "content-length:" (in any letter case) of the
/// run-log text states: the number that the 20 characters after it begin
/// with, after blanks, tabs, CR and LF; an optional sign, digits and an
/// optional decimal fraction. 0 when there is no such header or no digits.
[[nodiscard]] double HeaderLength(std::string_view run_log_text);

/// The number that `text` begins with, read as HeaderLength reads it.
[[nodiscard]] double LeadingNumber(std::string_view text);

}  // namespace updater::download
