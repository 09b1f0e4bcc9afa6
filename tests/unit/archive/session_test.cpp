#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "archive/zip_reader.h"
#include "archive_test_fixture.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace updater::archive {
namespace {

using testing::BuildZip;
using testing::Deflated;
using testing::DosDate;
using testing::Stored;
using testing::ZipEntry;

ZipEntry Dated(ZipEntry e, int day) {
  e.date = DosDate(2020, 1, day);
  return e;
}

ZipEntry WithMethod(ZipEntry e, int method) {
  e.method = method;
  return e;
}

ZipEntry WithCrc(ZipEntry e, std::uint32_t crc) {
  e.crc = crc;
  return e;
}

// An entry whose stored data is replaced by other bytes.
ZipEntry WithData(ZipEntry e, std::string compressed) {
  e.compressed = std::move(compressed);
  return e;
}

ZipEntry WithSize(ZipEntry e, std::uint32_t size) {
  e.uncompressed_size = size;
  return e;
}

// Text of a few hundred kilobytes that deflates into more than one of the
// session's read blocks.
std::string LargeText() {
  std::string text;
  std::uint32_t x = 12345;
  while (text.size() < 900000) {
    x = x * 1103515245 + 12345;
    text += "word" + std::to_string((x >> 16) % 5000) + (x % 7 ? " " : "\n");
  }
  return text;
}

class SessionTest : public testing::ArchiveTest {
 protected:
  // Content and modification time of every file below a directory. Every
  // stored date lies in the past, so a file dated today was left undated by
  // a failure, and its time of writing is no part of the comparison.
  std::map<std::string, std::pair<std::string, platform::Timestamp>> State(
      const std::string& directory) {
    const platform::LocalDateTime now = platform::LocalNow();
    const std::int64_t today =
        platform::JulianDayNumber(now.year, now.month, now.day);
    std::map<std::string, std::pair<std::string, platform::Timestamp>> state;
    for (const auto& [name, content] : Snapshot(directory)) {
      platform::Timestamp time = platform::LastWriteTime(directory + name);
      if (time.day == today) {
        time = {};
      }
      state[name] = {content, time};
    }
    return state;
  }
};

// Extracting by name through a session writes what the whole-archive
// extraction with that name as the selection writes: the same files with the
// same content and time, the same result. Each name is tried on fresh
// directories, one session serving every call.
TEST_F(SessionTest, WritesWhatTheWholeWalkWrites) {
  testing::BuiltZip damaged = BuildZip(
      {Stored("k.txt", "1"), Stored("K.TXT", "2"), Stored("k.txt", "3")});
  damaged.bytes[damaged.central_offsets[1] + 1] = 'X';
  const std::string large = LargeText();
  const std::string deflated = testing::Deflate(large);
  std::string corrupt = deflated;
  for (std::size_t i = 300000; i < 300064 && i < corrupt.size(); ++i) {
    corrupt[i] = static_cast<char>(~corrupt[i]);
  }

  const struct {
    const char* label;
    std::string bytes;
    std::vector<std::string> extra_names;
  } kArchives[] = {
      {"case variants, duplicates, wildcards and dots in names",
       BuildZip({Dated(Stored("App.exe", "1"), 1),
                 Dated(Deflated("app.EXE", "2"), 2),
                 Dated(Stored("App.exe", "3"), 3), Stored("lib/x.dll", "4"),
                 Stored("LIB/X.DLL", "5"), Stored("readme", "6"),
                 Stored("readme.", "7"), Stored("README.txt", "8"),
                 Stored("weird*name", "9"), Stored("q?x", "10"),
                 Stored("qax", "11"), Stored("a", "12"), Stored("a.", "13"),
                 Stored("a.b", "14"), Stored("*.*", "15"), Stored("", "16"),
                 Stored("dir/", "")})
           .bytes,
       {"*", "*.*", "*.dll", "A*", "readme.", "readme.*", "?", "missing",
        "APP.EXE", "a.", "a.*", "LIB/x.dll", "q*"}},
      {"an entry whose data cannot be opened between two of the same name",
       BuildZip({Stored("x.dll", "1"), WithMethod(Stored("X.DLL", "2"), 99),
                 Stored("x.dll", "3"), Stored("y.dll", "4")})
           .bytes,
       {"*.dll", "y*"}},
      {"a CRC mismatch",
       BuildZip({WithCrc(Stored("c.bin", "1"), 7), Stored("C.bin", "2")}).bytes,
       {"c.*"}},
      {"a damaged central record", damaged.bytes, {"k.txt", "*"}},
      {"large entries read in several blocks, stored and deflated",
       BuildZip({Deflated("big.txt", large), Stored("big.bin", large),
                 Deflated("BIG.TXT", large.substr(1000))})
           .bytes,
       {"big.*"}},
      {"deflated data cut short, corrupt, or longer than recorded",
       BuildZip({WithData(Deflated("cut.txt", large), deflated.substr(0, 100000)),
                 WithData(Deflated("bad.txt", large), corrupt),
                 WithSize(Deflated("long.txt", large), 500000),
                 WithSize(Deflated("short.txt", large), 1000000),
                 WithSize(Stored("stored.txt", large), 800000),
                 Deflated("ok.txt", "fine")})
           .bytes,
       {"*.txt"}},
  };

  int run = 0;
  for (const auto& archive : kArchives) {
    const std::string path =
        PutArchive("a" + std::to_string(run) + ".zip", archive.bytes);
    std::unique_ptr<ArchiveSession> session = OpenArchiveSession(path);
    ASSERT_NE(session, nullptr) << archive.label;
    std::vector<std::string> names = ListNames(path);
    names.insert(names.end(), archive.extra_names.begin(),
                 archive.extra_names.end());
    for (const std::string& name : names) {
      const std::string id = std::to_string(run++);
      const std::string walked = MakeDir("w" + id);
      const std::string indexed = MakeDir("s" + id);
      MakeDir("w" + id + "/lib");
      MakeDir("s" + id + "/lib");
      ExtractRequest request;
      request.archive_path = path;
      request.target_directory = walked;
      request.selection = {name};
      const bool expected = ExtractEntries(request);
      EXPECT_EQ(session->ExtractByName(name, indexed), expected)
          << archive.label << ", name \"" << name << "\"";
      // The file of an entry that failed is left as far as it was written,
      // which depends on how the data was read: only its name is compared.
      auto indexed_state = State(indexed);
      auto walked_state = State(walked);
      if (!expected) {
        for (auto* state : {&indexed_state, &walked_state}) {
          for (auto& [file, value] : *state) {
            value = {};
          }
        }
      }
      EXPECT_EQ(indexed_state, walked_state)
          << archive.label << ", name \"" << name << "\"";
    }
  }
}

TEST_F(SessionTest, ServesEveryEntryOfAnUpdateInTurn) {
  // The update run extracts each listed name into one directory in turn.
  const std::string path =
      PutArchive("u.zip", {Stored("Main.exe", "m1"), Stored("lib.dll", "l"),
                           Stored("main.exe", "m2"), Stored("notes.", "n")});
  const std::string walked = MakeDir("walked");
  const std::string indexed = MakeDir("indexed");
  std::unique_ptr<ArchiveSession> session = OpenArchiveSession(path);
  ASSERT_NE(session, nullptr);
  for (const std::string& name : ListNames(path)) {
    ExtractRequest request;
    request.archive_path = path;
    request.target_directory = walked;
    request.selection = {name};
    EXPECT_EQ(session->ExtractByName(name, indexed), ExtractEntries(request))
        << name;
  }
  EXPECT_EQ(Snapshot(indexed), Snapshot(walked));
  EXPECT_EQ(Snapshot(indexed).size(), 4u);
}

TEST_F(SessionTest, OpeningAndTargetDirectory) {
  EXPECT_EQ(OpenArchiveSession(PathOf("missing.zip")), nullptr);
  WriteFile("text.zip", "no archive");
  EXPECT_EQ(OpenArchiveSession(PathOf("text.zip")), nullptr);

  MakeDir("arch");
  PutArchive("arch/p.zip", BuildZip({Stored("f.txt", "f")}).bytes);
  // ".zip" is added; a blank target is the archive's own directory; a
  // target without a trailing "/" gets one.
  std::unique_ptr<ArchiveSession> session =
      OpenArchiveSession(PathOf("arch/p"));
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->ExtractByName("f.txt", ""));
  EXPECT_EQ(ReadFile("arch/f.txt"), "f");
  MakeDir("out");
  EXPECT_TRUE(session->ExtractByName("F.TXT", PathOf("out")));
  EXPECT_EQ(ReadFile("out/f.txt"), "f");
}

}  // namespace
}  // namespace updater::archive

namespace updater::archive {
namespace {

// Every extraction by name stands for one that opens the archive at its path
// anew: a session notices when the path stops naming the file it read.
TEST_F(SessionTest, FollowsTheArchivePath) {
  const std::string path = PutArchive(
      "pack.zip", BuildZip({Stored("a.txt", "first")}).bytes);
  std::unique_ptr<ArchiveSession> session = OpenArchiveSession(path);
  ASSERT_NE(session, nullptr);
  const std::string out = MakeDir("out");

  // Renamed away: the extraction fails as one of a missing archive does.
  ASSERT_TRUE(platform::RenameFile(path, path + ".old"));
  EXPECT_FALSE(session->ExtractByName("a.txt", out));
  EXPECT_FALSE(platform::FileExists(out + "a.txt"));

  // Another archive under the name: its entries are written.
  PutArchive("pack.zip", BuildZip({Stored("a.txt", "second")}).bytes);
  EXPECT_TRUE(session->ExtractByName("a.txt", out));
  EXPECT_EQ(ReadFile("out/a.txt"), "second");

  // Not an archive under the name: fails, and comes back with the archive.
  ASSERT_TRUE(platform::DeleteFile(path));
  PutArchive("pack.zip", "not an archive");
  EXPECT_FALSE(session->ExtractByName("a.txt", out));
  ASSERT_TRUE(platform::DeleteFile(path));
  ASSERT_TRUE(platform::RenameFile(path + ".old", path));
  EXPECT_TRUE(session->ExtractByName("a.txt", out));
  EXPECT_EQ(ReadFile("out/a.txt"), "first");
}

}  // namespace
}  // namespace updater::archive
