/*
 * Maps between code page 437 bytes and Unicode with two tables: one for the glyphs of the control
 * bytes and one for the characters of the bytes 0x80 to 0xFF. Cp437Glyph gives the displayed
 * symbol of any byte. Cp437ToUtf8 encodes each high byte's character through AppendUtf8 and passes
 * ASCII bytes through. Utf8ToCp437 decodes UTF-8 and looks each non-ASCII code point up in a
 * reverse table that is built from the high-byte table on first use.
 */
#include "platform/cp437.h"

#include <array>
#include <unordered_map>

namespace updater::platform {
namespace {

// Symbols that code page 437 shows for the control bytes 0x00 to 0x1F
// (0x00 shows as a blank).
constexpr std::array<char16_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Characters of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kHighCharacters = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Built once, on the first call, as a function-local static; it holds only the 128 high-byte
// characters, so no low glyph ever maps back to a control byte.
const std::unordered_map<char32_t, char>& ReverseTable() {
  static const std::unordered_map<char32_t, char> table = [] {
    std::unordered_map<char32_t, char> t;
    for (int i = 0; i < 128; ++i) {
      t.emplace(kHighCharacters[i], static_cast<char>(0x80 + i));
    }
    return t;
  }();
  return table;
}

}  // namespace

// The display symbol: control bytes and 0x7F get their own glyphs, while Cp437ToUtf8 leaves those
// bytes as they are.
char16_t Cp437Glyph(unsigned char byte) {
  if (byte < 0x20) {
    return kLowGlyphs[byte];
  }
  if (byte == 0x7F) {
    return u'\u2302';
  }
  if (byte < 0x80) {
    return byte;
  }
  return kHighCharacters[byte - 0x80];
}

// Standard UTF-8 encoding in one to four bytes; for example 0xFC gives 0xC0|(0xFC>>6) = 0xC3, then
// 0x80|0x3C = 0xBC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    // Bytes below 0x80, control bytes included, are copied unchanged rather than turned into
    // glyphs.
    if (byte < 0x80) {
      out += ch;
    } else {
      AppendUtf8(out, kHighCharacters[byte - 0x80]);
    }
  }
  return out;
}

std::string Utf8ToCp437(std::string_view text, char fallback) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      c = lead & 0x07;
    } else {
      out += fallback;
      ++i;
      continue;
    }
    // The sequence must fit: its last continuation byte at index i+extra has to lie inside the
    // text.
    bool ok = i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        ok = false;
      } else {
        c = (c << 6) | (next & 0x3F);
      }
    }
    // A bad lead byte, a truncated sequence or a bad continuation yields one fallback and moves on
    // by a single byte, so the following bytes are read afresh.
    if (!ok) {
      out += fallback;
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(extra) + 1;
    const auto& table = ReverseTable();
    const auto found = table.find(c);
    // A code point outside the high-byte table, including an overlong ASCII form, becomes the
    // fallback.
    out += found == table.end() ? fallback : found->second;
  }
  return out;
}

}  // namespace updater::platform
