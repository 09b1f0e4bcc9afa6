/*
 * Checks CURLDEBUG, which appends one libcurl debug record to a log text. The cases show it keeps
 * text, incoming and outgoing headers and outgoing data. It drops incoming data, both TLS data
 * types and the unknown types 7 and 1000. A kept record loses every trailing CR and LF in any
 * order and gets exactly one CR LF, while inner line ends and all other bytes stay as they are.
 */
#include "download/trace.h"

#include <gtest/gtest.h>

#include <string>

namespace updater::download {
namespace {

using namespace std::string_literals;

// libcurl's curl_infotype numbers.
constexpr int kText = 0;
constexpr int kHeaderIn = 1;
constexpr int kHeaderOut = 2;
constexpr int kDataIn = 3;
constexpr int kDataOut = 4;
constexpr int kSslDataIn = 5;
constexpr int kSslDataOut = 6;

TEST(CurlDebugTest, TrimsLineEndsAndFiltersTypes) {
  struct Case {
    const char* name;
    int type;
    std::string bytes;
    std::string appended;
  };
  // A record empty or made only of line ends still becomes a line of its own. Both "" and
  // "\n\r\n\r" append a single "\r\n".
  const Case kCases[] = {
      {"header line with CR LF", kHeaderIn, "Content-Length: 12\r\n",
       "Content-Length: 12\r\n"},
      {"text ending in a single LF", kText, "Connected to host\n",
       "Connected to host\r\n"},
      {"text ending in a single CR", kText, "Connected\r", "Connected\r\n"},
      {"text without line end", kText, "Connected", "Connected\r\n"},
      {"request block keeps its inner CR LF", kHeaderOut,
       "GET /a HTTP/1.1\r\nHost: h\r\nAccept: */*\r\n\r\n",
       "GET /a HTTP/1.1\r\nHost: h\r\nAccept: */*\r\n"},
      {"LF CR at the end", kHeaderIn, "X: 1\n\r", "X: 1\r\n"},
      {"any mix of CR and LF at the end", kText, "line\r\n\n\r\r\n",
       "line\r\n"},
      {"inner bare LF and CR stay", kText, "a\nb\rc\n", "a\nb\rc\r\n"},
      {"empty record", kText, "", "\r\n"},
      {"record of line ends only", kHeaderIn, "\r\n", "\r\n"},
      {"record of mixed line ends only", kHeaderIn, "\n\r\n\r", "\r\n"},
      {"data out is kept", kDataOut, "payload\n", "payload\r\n"},
      {"bytes are not converted", kText, "\x84\x00\xff\t x"s,
       "\x84\x00\xff\t x\r\n"s},
      {"data in is dropped", kDataIn, "PK\x03\x04 body\r\n"s, ""},
      {"empty data in is dropped", kDataIn, "", ""},
      {"TLS data in is dropped", kSslDataIn, "\x16\x03\x01"s, ""},
      {"TLS data out is dropped", kSslDataOut, "\x17\x03\x03"s, ""},
      {"a later type is dropped", 7, "new kind\n", ""},
      {"a far later type is dropped", 1000, "new kind\n", ""},
  };
  for (const Case& c : kCases) {
    // Starting from a text that already holds a line proves the record is appended after it and
    // replaces nothing.
    const std::string before = "01.02.24 10:00:00.000 Updater start:\r\n";
    std::string text = before;
    // True is returned for dropped records as well, so the result never signals whether anything
    // was written.
    EXPECT_TRUE(CURLDEBUG(text, c.type, c.bytes)) << c.name;
    EXPECT_EQ(text, before + c.appended) << c.name;
  }
}

// Replays a short exchange as the callback would receive it: a connect message, the request, three
// incoming header records and the body.
TEST(CurlDebugTest, RecordsFollowEachOtherInArrivalOrder) {
  std::string text;
  (void)CURLDEBUG(text, kText, "Connected to example\n");
  (void)CURLDEBUG(text, kHeaderOut, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  (void)CURLDEBUG(text, kHeaderIn, "HTTP/1.1 200 OK\r\n");
  (void)CURLDEBUG(text, kHeaderIn, "Content-Length: 3\r\n");
  (void)CURLDEBUG(text, kHeaderIn, "\r\n");
  (void)CURLDEBUG(text, kDataIn, "abc");
  // The closing blank header record survives as an empty line. The body "abc" is missing, and so
  // is the request's trailing blank line, which the trimming removes.
  EXPECT_EQ(text,
            "Connected to example\r\n"
            "GET / HTTP/1.1\r\nHost: x\r\n"
            "HTTP/1.1 200 OK\r\n"
            "Content-Length: 3\r\n"
            "\r\n");
}

}  // namespace
}  // namespace updater::download
