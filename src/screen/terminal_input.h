#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "screen/event.h"

namespace updater::screen {

// Key codes of the terminal screen.
//
// A key that types a character gives that character's Unicode code point;
// control keys give their control byte (Ctrl+C 3, Tab 9, Backspace 127 or 8,
// Ctrl+A to Ctrl+Z 1 to 26). Enter and keypad Enter give 13, Esc alone (or
// with Shift or Ctrl) gives 27. A byte that is not valid UTF-8 gives its own
// value, which is the character in terminals that send Latin-1.
//
// Keys without a character lie beyond the Unicode range, so that they never
// meet a character's code. Modifiers that the terminal reports are added as
// flags: Alt+a is 'a' | kKeyAlt, Shift+Enter 13 | kKeyShift, Ctrl+Up
// kKeyUp | kKeyCtrl. None of these is ever 13 or 27.
inline constexpr int kKeyUp = 0x110000;
inline constexpr int kKeyDown = 0x110001;
inline constexpr int kKeyRight = 0x110002;
inline constexpr int kKeyLeft = 0x110003;
inline constexpr int kKeyHome = 0x110004;
inline constexpr int kKeyEnd = 0x110005;
inline constexpr int kKeyInsert = 0x110006;
inline constexpr int kKeyDelete = 0x110007;
inline constexpr int kKeyPageUp = 0x110008;
inline constexpr int kKeyPageDown = 0x110009;
inline constexpr int kKeyBegin = 0x11000A;  // the middle of the keypad
/// F1 is kKeyF1, F2 kKeyF1 + 1, ... up to F20.
inline constexpr int kKeyF1 = 0x110010;
/// A sequence that the parser does not know: some key was pressed.
inline constexpr int kKeyUnknown = 0x1100FF;

inline constexpr int kKeyShift = 0x0400000;
inline constexpr int kKeyAlt = 0x0800000;
inline constexpr int kKeyCtrl = 0x1000000;
inline constexpr int kKeyMeta = 0x2000000;

/// How long the rest of an escape sequence may take after its ESC before the
/// ESC counts as the Esc key. Terminals send a sequence in one write, so the
/// rest follows within a millisecond even over a network login; a person
/// does not type Esc and a second key this fast.
inline constexpr int kEscapeTimeoutMs = 40;

/// Turns the bytes that a terminal sends for key presses into input events.
///
/// Follows the key encodings of the xterm control sequences ("Xterm Control
/// Sequences", PC-style function keys, modifyOtherKeys and the CSI u form),
/// with the variants of the Linux console and rxvt: CSI and SS3 sequences
/// for cursor, editing, function and keypad keys, ESC before a key for Alt,
/// X10, SGR and urxvt mouse reports and focus reports (kMouse, kFocus).
/// Alt+C and Alt+Shift+C are the cancel key (kCancel). Replies to queries
/// (CSI ? ..., CSI > ...) and paste brackets are dropped.
class TerminalInputParser {
 public:
  using Sink = std::function<void(const Event&)>;

  explicit TerminalInputParser(Sink sink) : sink_(std::move(sink)) {}

  /// Call this with every chunk of bytes read from the terminal. Complete
  /// keys reach the sink at once, in order; the start of a sequence whose
  /// rest has not come yet (a lone ESC, "ESC [ 1 ;") is held back.
  void Feed(std::string_view bytes);

  /// Whether bytes are held back, waiting for the rest of a sequence.
  [[nodiscard]] bool Pending() const { return !buffer_.empty(); }

  /// Call this when nothing followed the held-back bytes for
  /// kEscapeTimeoutMs: a lone ESC becomes the Esc key, "ESC [" Alt+[, and
  /// any other broken sequence an unknown key.
  void Timeout();

 private:
  void Parse(bool flush);

  Sink sink_;
  std::string buffer_;
};

}  // namespace updater::screen
