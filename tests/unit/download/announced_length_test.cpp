/*
 * Checks HeaderLength, which scans raw response text for the last Content-Length header, matched
 * without regard to case, and reads its value as a decimal number. The table fixes the parsing
 * rules: blanks, tabs and line ends before the value are skipped, a sign and a fraction are
 * accepted, reading stops at the first character that cannot continue the number, and only the 20
 * characters after the name are looked at. A missing or digitless last value yields 0, even when
 * an earlier header carried one.
 */
#include "download/announced_length.h"

#include <gtest/gtest.h>

#include <string>

namespace updater::download {
namespace {

TEST(HeaderLengthTest, ReadsTheLastContentLength) {
  struct Case {
    const char* name;
    std::string text;
    double length;
  };
  // The limit counts from the colon on. With 19 blanks the "7" is the 20th character and is read;
  // with 20 blanks it falls outside and the result is 0.
  const Case kCases[] = {
      {"no header", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", 0},
      {"empty text", "", 0},
      {"plain", "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", 1234},
      {"upper case", "CONTENT-LENGTH: 77\r\n", 77},
      {"HTTP/2 lower case", "HTTP/2 200\r\ncontent-length: 5\r\n", 5},
      {"mixed case", "cOnTeNt-LeNgTh: 9\r\n", 9},
      {"last occurrence wins", "Content-Length: 999\r\ncontent-length: 10\r\n",
       10},
      {"last wins even when smaller than an earlier one",
       "content-length: 10\r\nCONTENT-LENGTH: 3\r\n", 3},
      {"no blank after the colon", "Content-Length:42\r\n", 42},
      {"tabs and blanks skipped", "Content-Length: \t \t8\r\n", 8},
      {"CR LF skipped: the value on the next line",
       "Content-Length:\r\n\r\n 66\r\n", 66},
      {"plus sign", "Content-Length: +15\r\n", 15},
      {"minus sign", "Content-Length: -15\r\n", -15},
      {"decimal fraction", "Content-Length: 12.75\r\n", 12.75},
      {"fraction without integer digits", "Content-Length: .5\r\n", 0.5},
      {"stops at the first other character", "Content-Length: 12ab34\r\n", 12},
      {"thousands separator ends the number", "Content-Length: 1,234\r\n", 1},
      {"no digits", "Content-Length: abc\r\n", 0},
      {"sign without digits", "Content-Length: -\r\n", 0},
      {"empty value", "Content-Length:\r\n", 0},
      {"header name at the very end", "Content-Length:", 0},
      {"last one empty, an earlier one set",
       "Content-Length: 10\r\nContent-Length: \r\n\r\n", 0},
      // The value is read from the 20 characters after the name only.
      {"digits within the 20 characters",
       "Content-Length:" + std::string(19, ' ') + "7", 7},
      {"digits beyond the 20 characters",
       "Content-Length:" + std::string(20, ' ') + "7", 0},
      {"a long number is cut at 20 characters",
       "Content-Length: 1234567890123456789012345", 1234567890123456789.0},
      {"found in an informational line too", "* content-length: 4 from x\r\n",
       4},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, which the 19-digit value needs, since a
  // double cannot hold it exactly.
  for (const Case& c : kCases) {
    EXPECT_DOUBLE_EQ(HeaderLength(c.text), c.length) << c.name;
  }
}

}  // namespace
}  // namespace updater::download
