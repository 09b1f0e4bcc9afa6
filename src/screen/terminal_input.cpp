#include "screen/terminal_input.h"

#include <vector>

namespace updater::screen {
namespace {

constexpr unsigned char kEsc = 0x1B;

unsigned char Byte(std::string_view in, std::size_t i) {
  return static_cast<unsigned char>(in[i]);
}

Event Key(int code) {
  return {EventKind::kKey, code};
}

// A key with the modifiers that the terminal reported. Alt+C with or
// without Shift is the cancel key; Esc stays 27 with Shift or Ctrl; Ctrl
// with a letter is its control byte, as a terminal sends it without
// modifier reports.
Event KeyEvent(int key, int flags) {
  const bool alt = (flags & kKeyAlt) != 0;
  const bool ctrl_or_meta = (flags & (kKeyCtrl | kKeyMeta)) != 0;
  if ((key == 'c' || key == 'C') && alt && !ctrl_or_meta) {
    return {EventKind::kCancel, 0};
  }
  if (key == 27 && !alt && (flags & kKeyMeta) == 0) {
    return Key(27);
  }
  if ((flags & kKeyCtrl) != 0 && (flags & kKeyMeta) == 0 &&
      ((key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z'))) {
    return Key((key & 0x1F) | (flags & kKeyAlt));
  }
  return Key(key | flags);
}

// xterm reports modifiers as 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
int ModifierFlags(int param) {
  if (param < 2) {
    return 0;
  }
  const int bits = param - 1;
  int flags = 0;
  if ((bits & 1) != 0) {
    flags |= kKeyShift;
  }
  if ((bits & 2) != 0) {
    flags |= kKeyAlt;
  }
  if ((bits & 4) != 0) {
    flags |= kKeyCtrl;
  }
  if ((bits & 8) != 0) {
    flags |= kKeyMeta;
  }
  return flags;
}

// The code of a key that sends one plain byte: CR is Enter, and so is LF,
// which arrives for Enter when it was typed before the terminal left its
// line mode (ICRNL) or when the terminal is in newline mode.
int PlainCode(unsigned char byte) {
  return byte == '\r' || byte == '\n' ? 13 : byte;
}

// One character at the start of `in`: its length in bytes and its code.
// Length 0 when a UTF-8 sequence is cut short and more may follow. A byte
// that does not start valid UTF-8 counts alone, with its own value.
struct Char {
  std::size_t length;
  int code;
};

Char DecodeChar(std::string_view in, bool flush) {
  const unsigned char lead = Byte(in, 0);
  if (lead < 0x80) {
    return {1, PlainCode(lead)};
  }
  std::size_t need = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    code = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    code = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    code = lead & 0x07;
    minimum = 0x10000;
  } else {
    return {1, lead};
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= in.size()) {
      return flush ? Char{1, lead} : Char{0, 0};
    }
    const unsigned char next = Byte(in, i);
    if ((next & 0xC0) != 0x80) {
      return {1, lead};
    }
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return {1, lead};
  }
  return {need, static_cast<int>(code)};
}

// The numeric parameters of a CSI sequence; a missing one is 0. Sub-fields
// after ":" (the CSI u form's alternate keys and event types) are skipped.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> numbers(1, 0);
  bool in_sub_field = false;
  for (const char c : params) {
    if (c == ';') {
      numbers.push_back(0);
      in_sub_field = false;
    } else if (c == ':') {
      in_sub_field = true;
    } else if (c >= '0' && c <= '9' && !in_sub_field) {
      int& n = numbers.back();
      if (n < 10000000) {
        n = n * 10 + (c - '0');
      }
    }
  }
  return numbers;
}

int NumberAt(const std::vector<int>& numbers, std::size_t i) {
  return i < numbers.size() ? numbers[i] : 0;
}

// The key of a letter that ends a CSI or SS3 sequence (cursor keys, Home,
// End, the keypad middle, F1 to F4); 0 for other letters.
int LetterKey(char final) {
  switch (final) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'E':
      return kKeyBegin;
    case 'F':
      return kKeyEnd;
    case 'H':
      return kKeyHome;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return kKeyF1 + (final - 'P');
    default:
      return 0;
  }
}

// The key of "CSI n ~" (VT220 editing keys and the function keys); 0 when
// the number names none.
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kKeyHome;
    case 2:
      return kKeyInsert;
    case 3:
      return kKeyDelete;
    case 4:
    case 8:
      return kKeyEnd;
    case 5:
      return kKeyPageUp;
    case 6:
      return kKeyPageDown;
    default:
      break;
  }
  // F1-F5 11-15, F6-F10 17-21, F11-F14 23-26, F15-F16 28-29, F17-F20 31-34.
  static constexpr int kFunctionNumbers[] = {11, 12, 13, 14, 15, 17, 18,
                                             19, 20, 21, 23, 24, 25, 26,
                                             28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 20; ++i) {
    if (kFunctionNumbers[i] == n) {
      return kKeyF1 + i;
    }
  }
  return 0;
}

// The CSI u form numbers keypad Enter in the private use area.
constexpr int kCsiUKeypadEnter = 57414;

using Sink = TerminalInputParser::Sink;

void EmitCsi(std::string_view params, char final, const Sink& emit) {
  const char first = params.empty() ? '\0' : params[0];
  if (first == '<') {  // SGR mouse report
    emit({EventKind::kMouse, 0});
    return;
  }
  if (first == '?' || first == '>' || first == '=') {
    return;  // a reply to a query, not a key
  }
  const std::vector<int> numbers = Numbers(params);
  switch (final) {
    case 'I':
    case 'O':
      if (params.empty()) {
        emit({EventKind::kFocus, 0});
      } else {
        emit(Key(kKeyUnknown));
      }
      return;
    case 'M':
    case 'm':  // urxvt mouse report: CSI b ; x ; y M
      emit({EventKind::kMouse, 0});
      return;
    case 'Z':  // Shift+Tab
      emit(KeyEvent('\t', kKeyShift | ModifierFlags(NumberAt(numbers, 1))));
      return;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt: Shift with a cursor key
      emit(
          KeyEvent(LetterKey(static_cast<char>(final - 'a' + 'A')), kKeyShift));
      return;
    case 'u': {  // CSI key ; modifiers u
      int key = NumberAt(numbers, 0);
      if (key == kCsiUKeypadEnter) {
        key = 13;
      }
      if (key <= 0 || key > 0x10FFFF) {
        emit(Key(kKeyUnknown));
        return;
      }
      emit(KeyEvent(key, ModifierFlags(NumberAt(numbers, 1))));
      return;
    }
    case '~':
    case '$':
    case '^':
    case '@': {
      const int n = NumberAt(numbers, 0);
      if (n == 200 || n == 201) {
        return;  // paste brackets
      }
      if (n == 27 && final == '~') {  // modifyOtherKeys: 27 ; mods ; key ~
        const int key = NumberAt(numbers, 2);
        if (key <= 0 || key > 0x10FFFF) {
          emit(Key(kKeyUnknown));
          return;
        }
        emit(KeyEvent(key, ModifierFlags(NumberAt(numbers, 1))));
        return;
      }
      const int key = TildeKey(n);
      if (key == 0) {
        emit(Key(kKeyUnknown));
        return;
      }
      int flags = ModifierFlags(NumberAt(numbers, 1));
      // rxvt marks Shift, Ctrl and both by the final byte.
      if (final == '$' || final == '@') {
        flags |= kKeyShift;
      }
      if (final == '^' || final == '@') {
        flags |= kKeyCtrl;
      }
      emit(KeyEvent(key, flags));
      return;
    }
    default: {
      const int key = LetterKey(final);
      if (key == 0) {
        emit(Key(kKeyUnknown));
        return;
      }
      // "CSI 1 ; 5 A"; a few terminals leave out the 1.
      const int mods =
          numbers.size() > 1 ? NumberAt(numbers, 1) : NumberAt(numbers, 0);
      emit(KeyEvent(key, ModifierFlags(mods)));
      return;
    }
  }
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// "ESC [": parameter bytes, intermediate bytes and a final byte (ECMA-48).
// Returns the bytes used, 0 when the sequence is not complete yet.
std::size_t ParseCsi(std::string_view in, bool flush, const Sink& emit) {
  const std::size_t n = in.size();
  std::size_t i = 2;
  while (i < n && InRange(Byte(in, i), 0x30, 0x3F)) {
    ++i;
  }
  const std::string_view params = in.substr(2, i - 2);
  // rxvt ends Shift with an editing key by "$", an intermediate byte in
  // ECMA-48; right after digits it is the final byte.
  const bool rxvt_dollar =
      i < n && in[i] == '$' &&
      (params.empty() || (params[0] >= '0' && params[0] <= '9'));
  if (!rxvt_dollar) {
    while (i < n && InRange(Byte(in, i), 0x20, 0x2F)) {
      ++i;
    }
  }
  if (i >= n) {
    if (!flush) {
      return 0;
    }
    emit(n == 2 ? KeyEvent('[', kKeyAlt) : Key(kKeyUnknown));
    return n;
  }
  const unsigned char final = Byte(in, i);
  if (!rxvt_dollar && !InRange(final, 0x40, 0x7E)) {
    // No sequence after all: Alt+[ and then the bytes as keys.
    emit(KeyEvent('[', kKeyAlt));
    return 2;
  }
  const std::size_t length = i + 1;
  const bool bare = length == 3;
  if (final == 'M' && bare) {  // X10 mouse report: three bytes follow
    if (n < length + 3) {
      if (!flush) {
        return 0;
      }
      emit({EventKind::kMouse, 0});
      return n;
    }
    emit({EventKind::kMouse, 0});
    return length + 3;
  }
  if (final == '[' && bare) {  // Linux console: F1 to F5 as "CSI [ A" to E
    if (n < length + 1) {
      if (!flush) {
        return 0;
      }
      emit(Key(kKeyUnknown));
      return n;
    }
    const char letter = in[length];
    emit(Key(letter >= 'A' && letter <= 'E' ? kKeyF1 + (letter - 'A')
                                            : kKeyUnknown));
    return length + 1;
  }
  EmitCsi(params, static_cast<char>(final), emit);
  return length;
}

// "ESC O" and one byte, with optional modifier digits in between: cursor
// keys in application mode, F1 to F4, and the keypad in application keypad
// mode.
std::size_t ParseSs3(std::string_view in, bool flush, const Sink& emit) {
  const std::size_t n = in.size();
  std::size_t i = 2;
  while (i < n && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';')) {
    ++i;
  }
  if (i >= n) {
    if (!flush) {
      return 0;
    }
    emit(n == 2 ? KeyEvent('O', kKeyAlt) : Key(kKeyUnknown));
    return n;
  }
  const char final = in[i];
  if (!InRange(Byte(in, i), 0x20, 0x7E)) {
    emit(KeyEvent('O', kKeyAlt));
    return 2;
  }
  const std::vector<int> numbers = Numbers(in.substr(2, i - 2));
  const int flags = ModifierFlags(numbers.back());
  int key = LetterKey(final);
  if (final == 'M') {
    key = 13;  // keypad Enter
  } else if (final == 'I') {
    key = '\t';
  } else if (final == ' ') {
    key = ' ';
  } else if (final == 'X') {
    key = '=';
  } else if (final >= 'j' && final <= 'y') {
    // The keypad: * + , - . / and the digits 0 to 9.
    static constexpr char kKeypad[] = "*+,-./0123456789";
    key = kKeypad[final - 'j'];
  } else if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with a cursor key
    emit(KeyEvent(LetterKey(static_cast<char>(final - 'a' + 'A')), kKeyCtrl));
    return i + 1;
  }
  emit(key == 0 ? Key(kKeyUnknown) : KeyEvent(key, flags));
  return i + 1;
}

std::size_t ParseEscape(std::string_view in, bool flush, const Sink& emit) {
  if (in.size() == 1) {
    if (!flush) {
      return 0;
    }
    emit(Key(27));
    return 1;
  }
  const unsigned char next = Byte(in, 1);
  if (next == '[') {
    return ParseCsi(in, flush, emit);
  }
  if (next == 'O') {
    return ParseSs3(in, flush, emit);
  }
  if (next == kEsc) {
    // ESC before a whole sequence is Alt with that key (rxvt). ESC ESC
    // otherwise is two presses of Esc: Esc typed twice while the program
    // was busy must not turn into some other key.
    if (in.size() == 2) {
      if (!flush) {
        return 0;
      }
      emit(Key(27));
      return 1;
    }
    if (in[2] == '[' || in[2] == 'O') {
      const Sink with_alt = [&emit](const Event& event) {
        if (event.kind == EventKind::kKey && event.code != 27) {
          emit(KeyEvent(event.code, kKeyAlt));
        } else {
          emit(event);
        }
      };
      const std::size_t used = ParseEscape(in.substr(1), flush, with_alt);
      return used == 0 ? 0 : used + 1;
    }
    emit(Key(27));
    return 1;
  }
  // Alt with a key: ESC and what the key sends alone.
  const Char c = DecodeChar(in.substr(1), flush);
  if (c.length == 0) {
    return 0;
  }
  emit(KeyEvent(c.code, kKeyAlt));
  return 1 + c.length;
}

// One key (or report) at the start of `in`; the bytes used, 0 when more
// bytes must come first. With `flush` nothing more will come, so every
// byte is used.
std::size_t ParseOne(std::string_view in, bool flush, const Sink& emit) {
  const unsigned char lead = Byte(in, 0);
  if (lead == kEsc) {
    return ParseEscape(in, flush, emit);
  }
  if (lead == '\r' && in.size() > 1 && in[1] == '\n') {
    emit(Key(13));  // newline mode sends CR LF for one Enter
    return 2;
  }
  const Char c = DecodeChar(in, flush);
  if (c.length == 0) {
    return 0;
  }
  emit(Key(c.code));
  return c.length;
}

}  // namespace

void TerminalInputParser::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  Parse(false);
}

void TerminalInputParser::Timeout() {
  Parse(true);
}

void TerminalInputParser::Parse(bool flush) {
  std::size_t pos = 0;
  while (pos < buffer_.size()) {
    const std::size_t used =
        ParseOne(std::string_view(buffer_).substr(pos), flush, sink_);
    if (used == 0) {
      break;
    }
    pos += used;
  }
  buffer_.erase(0, pos);
}

}  // namespace updater::screen
