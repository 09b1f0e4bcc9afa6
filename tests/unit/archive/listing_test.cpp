/*
 * Checks how the archive listing reports a zip's central directory. ListNames gives the entry
 * names and ListDetailed gives full records, both in directory order with duplicates kept. Each
 * test builds an archive through the ArchiveTest fixture, lists it, and compares fields: sizes,
 * method, saving ratio, timestamp, CRC text, and the code-page handling of names and comments. The
 * tests also pin the failure rules. A damaged central record ends the walk, any unreadable path
 * yields an empty list, and a path without an extension has ".zip" added.
 */
#include <gtest/gtest.h>

#include <variant>

#include "archive/zip_reader.h"
#include "archive_test_fixture.h"

namespace updater::archive {
namespace {

using testing::BuildZip;
using testing::Deflated;
using testing::DosDate;
using testing::DosTime;
using testing::Stored;
using testing::ZipEntry;

class ListingTest : public testing::ArchiveTest {};

TEST_F(ListingTest, BriefAndDetailedFormsInDirectoryOrder) {
  ZipEntry deflated = Deflated("b.txt", std::string(2000, 'x'));
  deflated.date = DosDate(2000, 1, 1);
  deflated.time = DosTime(9, 5, 8);
  deflated.internal_attributes = 1;
  deflated.comment = "first";
  ZipEntry stored = Stored("a.txt", "hello");
  stored.flag = 1;  // only the bit matters to the listing
  const std::string path = PutArchive(
      "pack.zip", {deflated, stored, Stored("dir/", ""), Stored("a.txt", "")});

  // Duplicate names and the directory entry are all kept, in the order the entries were written,
  // not sorted.
  EXPECT_EQ(ListNames(path),
            (std::vector<std::string>{"b.txt", "a.txt", "dir/", "a.txt"}));

  const std::vector<EntryRecord> records = ListDetailed(path);
  ASSERT_EQ(records.size(), 4u);
  const EntryRecord& b = records[0];
  const std::uint32_t compressed =
      static_cast<std::uint32_t>(testing::Deflate(deflated.data).size());
  EXPECT_EQ(b.name, "b.txt");
  EXPECT_EQ(b.uncompressed_size, 2000u);
  EXPECT_EQ(b.method, 8);
  EXPECT_EQ(b.compressed_size, compressed);
  ASSERT_TRUE(std::holds_alternative<double>(b.ratio));
  // The ratio is the percentage saved: with, say, 500 compressed bytes of 2000 it is 100 -
  // 500*100/2000 = 75.
  EXPECT_DOUBLE_EQ(std::get<double>(b.ratio),
                   100.0 - compressed * 100.0 / 2000);
  // Day 2451545 is the Julian day number of 2000-01-01; the second part counts milliseconds since
  // midnight, 9*3600 + 5*60 + 8 = 32708 seconds.
  EXPECT_EQ(b.time, (platform::Timestamp{2451545, 32708000}));
  EXPECT_EQ(b.time_text, "09:05:08");
  EXPECT_EQ(b.crc_text, testing::CrcText(deflated.data));
  EXPECT_EQ(b.internal_attributes, 1);
  EXPECT_FALSE(b.encrypted);
  EXPECT_EQ(b.comment, "first");

  const EntryRecord& a = records[1];
  EXPECT_EQ(a.method, 0);
  // Bit 0 of the general-purpose flag, set on this entry above, marks it as encrypted.
  EXPECT_TRUE(a.encrypted);
  // Stored: nothing saved, as a floating-point 0.
  ASSERT_TRUE(std::holds_alternative<double>(a.ratio));
  EXPECT_EQ(std::get<double>(a.ratio), 0.0);
  // The entry after one with a comment has none of its own.
  EXPECT_EQ(a.comment, "");

  const EntryRecord& dir = records[2];
  EXPECT_EQ(dir.uncompressed_size, 0u);
  EXPECT_EQ(dir.compressed_size, 0u);
  // With zero uncompressed bytes the ratio takes the integer alternative 0, unlike the stored
  // entry's double 0.0; the last, empty a.txt does the same.
  EXPECT_EQ(dir.ratio, Ratio(std::int64_t{0}));
  EXPECT_EQ(records[3].ratio, Ratio(std::int64_t{0}));
}

TEST_F(ListingTest, TimesWithInvalidDateOrHour) {
  ZipEntry no_date = Stored("no_date", "");
  no_date.date = 0;
  no_date.time = DosTime(10, 20, 30);
  ZipEntry hour24 = Stored("hour24", "");
  hour24.date = DosDate(2000, 1, 1);
  hour24.time = DosTime(24, 0, 0);
  const std::vector<EntryRecord> records =
      ListDetailed(PutArchive("t.zip", {no_date, hour24}));
  ASSERT_EQ(records.size(), 2u);
  // A zero date gives day 0 while the time still counts: 10:20:30 is 37230 seconds, so 37230000
  // milliseconds.
  EXPECT_EQ(records[0].time, (platform::Timestamp{0, 37230000}));
  EXPECT_EQ(records[0].time_text, "10:20:30");
  // Hour 24 adds nothing to the timestamp, which keeps only the day, yet the text shows the hour
  // as stored.
  EXPECT_EQ(records[1].time, (platform::Timestamp{2451545, 0}));
  EXPECT_EQ(records[1].time_text, "24:00:00");
}

TEST_F(ListingTest, NamesAndCommentsInCodePage437) {
  // "Grüße.txt" and the comment "Maß" in UTF-8, flagged by bit 11.
  ZipEntry flagged = Stored(
      "Gr\xC3\xBC\xC3\x9F"
      "e.txt",
      "");
  flagged.flag = 1 << 11;
  flagged.comment = "Ma\xC3\x9F";
  // The same bytes without the flag are taken as they are.
  ZipEntry unflagged = flagged;
  unflagged.flag = 0;
  ZipEntry cp437 = Stored(
      "Gr\x81\xE1"
      "e.txt",
      "");
  const std::string long_name(800, 'n');
  const std::vector<EntryRecord> records = ListDetailed(
      PutArchive("n.zip", {flagged, unflagged, cp437, Stored(long_name, "")}));
  ASSERT_EQ(records.size(), 4u);
  // With bit 11 set, the UTF-8 name and comment are converted to code page 437, so this name
  // matches the cp437 entry's name byte for byte.
  EXPECT_EQ(records[0].name,
            "Gr\x81\xE1"
            "e.txt");
  EXPECT_EQ(records[0].comment, "Ma\xE1");
  EXPECT_EQ(records[1].name,
            "Gr\xC3\xBC\xC3\x9F"
            "e.txt");
  EXPECT_EQ(records[1].comment, "Ma\xC3\x9F");
  EXPECT_EQ(records[2].name,
            "Gr\x81\xE1"
            "e.txt");
  // Names longer than 791 bytes are cut to their first 791.
  EXPECT_EQ(records[3].name, long_name.substr(0, 791));
}

TEST_F(ListingTest, DamagedDataIsListedLikeAnyEntry) {
  ZipEntry bad_crc = Stored("bad_crc", "data");
  bad_crc.crc = 0x12345678;
  ZipEntry unsupported = Stored("method99", "data");
  unsupported.method = 99;
  ZipEntry broken = Deflated("broken", "data");
  broken.compressed = std::string(4, '\xFF');
  const std::vector<EntryRecord> records =
      ListDetailed(PutArchive("d.zip", {bad_crc, unsupported, broken}));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].crc_text, "12345678");
  EXPECT_EQ(records[1].method, 99);
  EXPECT_EQ(records[2].name, "broken");
}

TEST_F(ListingTest, DamagedRecordEndsTheWalk) {
  testing::BuiltZip zip =
      BuildZip({Stored("one", "1"), Stored("two", "2"), Stored("three", "3")});
  // Overwriting the first signature byte of the second central record leaves only the entry before
  // it listed.
  zip.bytes[zip.central_offsets[1]] = 'X';  // signature of the second record
  const std::string path = PutArchive("d.zip", zip.bytes);
  EXPECT_EQ(ListNames(path), std::vector<std::string>{"one"});
  EXPECT_EQ(ListDetailed(path).size(), 1u);

  zip.bytes[zip.central_offsets[0]] = 'X';
  const std::string first_damaged = PutArchive("d0.zip", zip.bytes);
  // With the first record damaged, no entry is listed at all.
  EXPECT_TRUE(ListNames(first_damaged).empty());
}

TEST_F(ListingTest, EveryFailureGivesAnEmptyList) {
  WriteFile("text.zip", "this is no archive at all, just text");
  const std::string truncated = BuildZip({Stored("a", "1")}).bytes;
  WriteFile("cut.zip", truncated.substr(0, truncated.size() - 10));
  // A missing file, plain text, a truncated archive, an archive with no entries and a directory
  // path all give empty lists from both functions.
  const std::string cases[] = {
      PathOf("missing.zip"),
      PathOf("text.zip"),
      PathOf("cut.zip"),
      PutArchive("empty.zip", std::vector<ZipEntry>{}),
      Dir(),
  };
  for (const std::string& path : cases) {
    EXPECT_TRUE(ListNames(path).empty()) << path;
    EXPECT_TRUE(ListDetailed(path).empty()) << path;
  }
}

TEST_F(ListingTest, PathWithoutExtensionGetsZip) {
  const std::string zip = BuildZip({Stored("x", "1")}).bytes;
  MakeDir("upd.new");
  PutArchive("upd.new/archive.zip", zip);
  PutArchive("upd.new/.zip.zip", zip);
  PutArchive("upd.new/plain", zip);  // never looked at: "plain" gets ".zip"
  // "archive" gets ".zip" although its directory name holds a dot, so only the last path component
  // decides whether there is an extension.
  EXPECT_EQ(ListNames(PathOf("upd.new/archive")).size(), 1u);
  // ".zip" alone counts as having no extension too, so the file looked for is ".zip.zip".
  EXPECT_EQ(ListNames(PathOf("upd.new/.zip")).size(), 1u);
  EXPECT_TRUE(ListNames(PathOf("upd.new/plain")).empty());
}

TEST_F(ListingTest, NonAsciiArchivePathIsFound) {
  // The run holds paths in code page 437; the file system sees UTF-8.
  MakeDir(
      "\xC3\xBC"
      "ber");  // "über" in UTF-8
  PutArchive(
      "\xC3\xBC"
      "ber/p.zip",
      BuildZip({Stored("x", "1")}).bytes);
  // "\x81" is the code-page-437 u-umlaut; the path is converted before the file system sees it, so
  // it reaches the UTF-8 directory.
  EXPECT_EQ(ListNames(Dir() + "\x81"
                              "ber/p.zip")
                .size(),
            1u);
}

}  // namespace
}  // namespace updater::archive
