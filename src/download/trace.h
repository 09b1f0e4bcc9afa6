#pragma once

#include <string>
#include <string_view>

namespace updater::download {

/// The trace collector: keeps records of the types 0, 1, 2 and 4 (text,
/// header in, header out, data out), trims every CR and LF from their end,
/// and appends them with CR LF to the run-log text. Returns true.
bool CURLDEBUG(std::string& run_log_text, int type, std::string_view bytes);

}  // namespace updater::download
