/*
 * Logs screen events to a file as JSON Lines, one object per line. Wait and Exit wrap the fragment
 * that ScreenJson builds, while Key, Cancel and Sleep write small fixed objects. Every event goes
 * through Line, which writes and flushes, and drops the event when the file could not be opened.
 */
#include "screen/transcript.h"

#include "platform/cp437.h"

namespace updater::screen {
namespace {

void AppendJsonString(std::string& out, const std::string& utf8) {
  out += '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

// Append mode keeps earlier lines in the file. If opening fails, file_ stays null and every later
// event is dropped.
Transcript::Transcript(const std::string& path) {
  // The setting is a file-system path as the user gave it (UTF-8).
  file_ = std::fopen(path.c_str(), "ab");
}

Transcript::~Transcript() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

// Returns members without enclosing braces so that callers can put "event" first. Title bytes are
// code page 437 and become UTF-8 through Cp437Glyph. Each attribute becomes two uppercase hex
// digits, background first, so 0x1F gives "1F".
std::string Transcript::ScreenJson(const std::string& title, const Grid& grid) {
  std::string out = "\"title\":";
  std::string utf8_title;
  for (const char c : title) {
    platform::AppendUtf8(utf8_title,
                         platform::Cp437Glyph(static_cast<unsigned char>(c)));
  }
  AppendJsonString(out, utf8_title);
  out += ",\"rows\":[";
  for (int row = 0; row < kRows; ++row) {
    std::string text;
    for (int column = 0; column < kColumns; ++column) {
      platform::AppendUtf8(text, At(grid, row, column).ch);
    }
    if (row > 0) {
      out += ',';
    }
    AppendJsonString(out, text);
  }
  out += "],\"attrs\":[";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int row = 0; row < kRows; ++row) {
    out += row > 0 ? ",\"" : "\"";
    for (int column = 0; column < kColumns; ++column) {
      const std::uint8_t attr = At(grid, row, column).attr;
      out += kHex[attr >> 4];
      out += kHex[attr & 0x0F];
    }
    out += '"';
  }
  out += ']';
  return out;
}

void Transcript::Line(const std::string& json) {
  if (file_ == nullptr) {
    return;
  }
  std::fputs(json.c_str(), file_);
  std::fputc('\n', file_);
  // Flushing each line keeps the file current up to the last event, even if the process ends
  // without the destructor running.
  std::fflush(file_);
}

void Transcript::Wait(const std::string& title, const Grid& grid) {
  Line("{\"event\":\"wait\"," + ScreenJson(title, grid) + "}");
}

void Transcript::Key(int code) {
  Line("{\"event\":\"key\",\"code\":" + std::to_string(code) + "}");
}

void Transcript::Cancel() {
  Line("{\"event\":\"cancel\"}");
}

void Transcript::Sleep(int seconds) {
  Line("{\"event\":\"sleep\",\"seconds\":" + std::to_string(seconds) + "}");
}

void Transcript::Exit(const std::string& title, const Grid& grid) {
  Line("{\"event\":\"exit\"," + ScreenJson(title, grid) + "}");
}

}  // namespace updater::screen
