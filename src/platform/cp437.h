#pragma once

#include <string>
#include <string_view>

namespace updater::platform {

/// The Unicode character of a code page 437 byte as the screen shows it:
/// control bytes 0x01 to 0x1F and 0x7F as their graphic symbols, 0x00 as a
/// blank.
[[nodiscard]] char16_t Cp437Glyph(unsigned char byte);

/// Code page 437 text to UTF-8 for the file system: bytes below 0x80 stay as
/// they are, the others become their code page 437 characters.
[[nodiscard]] std::string Cp437ToUtf8(std::string_view text);

/// UTF-8 to code page 437: ASCII stays, characters of code page 437 become
/// their byte, any other character (or malformed byte) becomes `fallback`.
[[nodiscard]] std::string Utf8ToCp437(std::string_view text,
                                      char fallback = '?');

/// A UTF-16 code point of the Basic Multilingual Plane as UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace updater::platform
