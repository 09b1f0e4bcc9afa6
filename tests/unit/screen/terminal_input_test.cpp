/*
 * Checks TerminalInputParser, which turns terminal bytes, fed in arbitrary chunks, into key,
 * cancel, mouse and focus events through a callback. It holds an incomplete escape sequence or
 * UTF-8 character until more bytes arrive or a Timeout call ends it. Each table compares the
 * expected event list with the parsed one as text.
 */
#include "screen/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace updater::screen {
namespace {

// Renders events as text so a failure shows readable lists; key codes keep their modifier bits in
// the number.
std::string Describe(const std::vector<Event>& events) {
  std::string out;
  for (const Event& e : events) {
    switch (e.kind) {
      case EventKind::kKey:
        out += "key:" + std::to_string(e.code);
        break;
      case EventKind::kCancel:
        out += "cancel";
        break;
      case EventKind::kMouse:
      // Clicks and movements print alike, so the tables need not tell them apart.
      case EventKind::kMouseMove:
        out += "mouse";
        break;
      case EventKind::kFocus:
        out += "focus";
        break;
      case EventKind::kClose:
        out += "close";
        break;
    }
    out += ' ';
  }
  return out;
}

// The bytes arrive in `chunks`, one read each; `timeout` says whether the
// terminal then stays silent long enough for a lone ESC to count.
struct Case {
  const char* name;
  std::vector<std::string> chunks;
  bool timeout;
  std::vector<Event> expected;
};

// Shorthand for a key event whose code may carry kKeyShift, kKeyCtrl or kKeyAlt bits.
Event K(int code) {
  return {EventKind::kKey, code};
}
const Event kCancel{EventKind::kCancel, 0};
const Event kMouse{EventKind::kMouse, 0};
const Event kFocus{EventKind::kFocus, 0};

std::vector<Event> Parse(const Case& c) {
  std::vector<Event> events;
  // The parser reports through the callback, so events collect in the order the parser emits them.
  TerminalInputParser parser(
      [&events](const Event& e) { events.push_back(e); });
  for (const std::string& chunk : c.chunks) {
    parser.Feed(chunk);
  }
  // Timeout comes after all chunks and stands for silence after the last byte; it flushes whatever
  // the parser still holds.
  if (c.timeout) {
    parser.Timeout();
  }
  return events;
}

TEST(TerminalInputParser, EnterEscAndTheCancelKey) {
  // Enter arrives as CR, LF, CR LF or several escape forms, all as code 13; an ESC prefix adds
  // Alt, Ctrl+Esc stays plain 27, and Alt+C in either case is the cancel event, while Ctrl+Alt+C
  // and Ctrl+C stay keys.
  const Case kCases[] = {
      {"CR", {"\r"}, false, {K(13)}},
      {"LF, Enter typed before raw mode", {"\n"}, false, {K(13)}},
      {"CR LF of newline mode is one Enter", {"\r\n"}, false, {K(13)}},
      {"two Enters", {"\r\r"}, false, {K(13), K(13)}},
      {"keypad Enter, application keypad", {"\x1bOM"}, false, {K(13)}},
      {"keypad Enter, CSI u form", {"\x1b[57414u"}, false, {K(13)}},
      {"Shift+keypad Enter", {"\x1bO2M"}, false, {K(13 | kKeyShift)}},
      {"Alt+Enter", {"\x1b\r"}, false, {K(13 | kKeyAlt)}},
      {"Shift+Enter, CSI u", {"\x1b[13;2u"}, false, {K(13 | kKeyShift)}},
      {"Ctrl+Enter, modifyOtherKeys",
       {"\x1b[27;5;13~"},
       false,
       {K(13 | kKeyCtrl)}},
      {"lone Esc after the timeout", {"\x1b"}, true, {K(27)}},
      {"lone Esc before the timeout is held", {"\x1b"}, false, {}},
      {"Esc twice", {"\x1b\x1b"}, true, {K(27), K(27)}},
      {"Esc then a sequence",
       {"\x1b\x1b", "x"},
       false,
       {K(27), K(120 | kKeyAlt)}},
      {"Esc, CSI u", {"\x1b[27u"}, false, {K(27)}},
      {"Ctrl+Esc, CSI u", {"\x1b[27;5u"}, false, {K(27)}},
      {"Alt+Esc, CSI u", {"\x1b[27;3u"}, false, {K(27 | kKeyAlt)}},
      {"Alt+C",
       {"\x1b"
        "c"},
       false,
       {kCancel}},
      {"Alt+Shift+C",
       {"\x1b"
        "C"},
       false,
       {kCancel}},
      {"Alt+C, CSI u", {"\x1b[99;3u"}, false, {kCancel}},
      {"Alt+Shift+C, modifyOtherKeys", {"\x1b[27;4;67~"}, false, {kCancel}},
      {"Ctrl+Alt+C is no cancel", {"\x1b\x03"}, false, {K(3 | kKeyAlt)}},
      {"Ctrl+C", {"\x03"}, false, {K(3)}},
      {"Ctrl+C, CSI u", {"\x1b[99;5u"}, false, {K(3)}},
  };
  // Each case gets its own parser in Parse, so no held byte carries into the next case.
  for (const Case& c : kCases) {
    EXPECT_EQ(Describe(Parse(c)), Describe(c.expected)) << c.name;
  }
}

TEST(TerminalInputParser, SequencesAreOneKeyWhateverTheirChunks) {
  // Each case sends escape sequences, sometimes split across reads; an unknown final byte gives
  // kKeyUnknown, an ESC [ that leads nowhere becomes Alt+[, and a sequence cut off by the timeout
  // is kKeyUnknown.
  const Case kCases[] = {
      {"cursor up", {"\x1b[A"}, false, {K(kKeyUp)}},
      {"cursor up, application mode", {"\x1bOA"}, false, {K(kKeyUp)}},
      {"split after ESC", {"\x1b", "[A"}, false, {K(kKeyUp)}},
      {"split inside the parameters",
       {"\x1b[1;", "5", "A"},
       false,
       {K(kKeyUp | kKeyCtrl)}},
      {"split before the final byte, then silence",
       {"\x1b[1;5", "C"},
       true,
       {K(kKeyRight | kKeyCtrl)}},
      {"Delete", {"\x1b[3~"}, false, {K(kKeyDelete)}},
      {"F1, SS3", {"\x1bOP"}, false, {K(kKeyF1)}},
      {"F5", {"\x1b[15~"}, false, {K(kKeyF1 + 4)}},
      {"Shift+F12", {"\x1b[24;2~"}, false, {K((kKeyF1 + 11) | kKeyShift)}},
      {"F1, Linux console", {"\x1b[[A"}, false, {K(kKeyF1)}},
      {"Ctrl+Insert, rxvt", {"\x1b[2^"}, false, {K(kKeyInsert | kKeyCtrl)}},
      {"Shift+Insert, rxvt", {"\x1b[2$"}, false, {K(kKeyInsert | kKeyShift)}},
      {"Alt+Up, rxvt", {"\x1b\x1b[A"}, false, {K(kKeyUp | kKeyAlt)}},
      {"Shift+Tab", {"\x1b[Z"}, false, {K('\t' | kKeyShift)}},
      {"keypad 5, application keypad", {"\x1bOu"}, false, {K('5')}},
      {"unknown final byte", {"\x1b[5x"}, false, {K(kKeyUnknown)}},
      {"Alt+[ when nothing follows", {"\x1b["}, true, {K('[' | kKeyAlt)}},
      {"cut sequence after the timeout", {"\x1b[1;"}, true, {K(kKeyUnknown)}},
      {"not a sequence: Alt+[ then the keys",
       {"\x1b[\r"},
       false,
       {K('[' | kKeyAlt), K(13)}},
      {"keys typed ahead keep their order",
       {"x\x1b[Ay\r\x1b"},
       true,
       {K('x'), K(kKeyUp), K('y'), K(13), K(27)}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Describe(Parse(c)), Describe(c.expected)) << c.name;
  }
}

TEST(TerminalInputParser, CharactersAndReports) {
  // Plain bytes and UTF-8 become keys with their code point, and a byte without valid continuation
  // bytes stands for itself. Focus, mouse, device replies and paste brackets are recognised whole,
  // and the X10 mouse report swallows the three raw bytes after ESC [ M.
  const Case kCases[] = {
      {"ASCII", {"aZ ~"}, false, {K('a'), K('Z'), K(' '), K('~')}},
      {"Backspace", {"\x7f"}, false, {K(127)}},
      {"UTF-8", {"\xc3\xbc\xe2\x82\xac"}, false, {K(0xFC), K(0x20AC)}},
      {"UTF-8 split across reads", {"\xc3", "\xbc"}, false, {K(0xFC)}},
      {"Latin-1 byte",
       {"\xfc"
        "a"},
       false,
       {K(0xFC), K('a')}},
      {"cut UTF-8 after the timeout", {"\xc3"}, true, {K(0xC3)}},
      {"Alt+umlaut", {"\x1b\xc3\xa4"}, false, {K(0xE4 | kKeyAlt)}},
      {"focus in and out", {"\x1b[I\x1b[O"}, false, {kFocus, kFocus}},
      {"SGR mouse", {"\x1b[<0;10;5M\x1b[<0;10;5m"}, false, {kMouse, kMouse}},
      {"X10 mouse with its three bytes",
       {"\x1b[M !!", "q"},
       false,
       {kMouse, K('q')}},
      {"X10 mouse split", {"\x1b[M", " !", "!"}, false, {kMouse}},
      {"urxvt mouse", {"\x1b[32;10;5M"}, false, {kMouse}},
      {"replies and paste brackets are dropped",
       {"\x1b[?1;2c\x1b[200~x\x1b[201~"},
       false,
       {K('x')}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Describe(Parse(c)), Describe(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace updater::screen
