/*
 * Runs ExtractEntries and ArchiveSession::ExtractByName on archives built in a temporary
 * directory. It covers content, modification times, callbacks, selection by number and pattern,
 * target forms, with_path, damaged entries, names that lead outside, duplicates, name encodings
 * and passwords. Every request made through ExtractionTest::Request records each written entry's
 * name and number in written_, which the cases compare. Cases driven by failpoints run only when
 * VX_FAILPOINTS is defined.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <utility>

#include "archive/entry_details.h"
#include "archive/zip_reader.h"
#include "archive_test_fixture.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace updater::archive {
namespace {

using testing::BuildZip;
using testing::Deflated;
using testing::DosDate;
using testing::DosTime;
using testing::Stored;
using testing::ZipEntry;

// Text that deflate shrinks but not to nothing, long enough for several
// read chunks.
std::string SampleText(std::size_t size) {
  std::string text;
  // A fixed seed gives the same text on every run, so sizes and chunk counts stay stable; the
  // resize cuts the last word to the exact size.
  unsigned state = 12345;
  while (text.size() < size) {
    state = state * 1103515245 + 12345;
    text += "word" + std::to_string((state >> 16) % 1000) + " ";
  }
  text.resize(size);
  return text;
}

platform::Timestamp StoredTime(const ZipEntry& e) {
  // Rebuilds the 32-bit value the headers hold, so the expected time goes through the same
  // conversion as the extraction.
  return DosDateTimeToTimestamp((std::uint32_t{e.date} << 16) | e.time);
}

class ExtractionTest : public testing::ArchiveTest {
 protected:
  // Names and numbers the per-entry callback saw.
  std::vector<std::pair<std::string, std::int64_t>> written_;

  // per_entry appends to written_, which each case clears before its run; an empty selection means
  // every entry.
  ExtractRequest Request(const std::string& archive,
                         const std::string& target,
                         std::vector<SelectionItem> selection = {}) {
    ExtractRequest request;
    request.archive_path = archive;
    request.target_directory = target;
    request.selection = std::move(selection);
    request.per_entry = [this](const std::string& name, std::int64_t number) {
      written_.emplace_back(name, number);
    };
    return request;
  }

  // Only regular files count, by path relative to the directory, so directories made with MakeDir
  // do not.
  std::set<std::string> FilesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& [name, content] : Snapshot(directory)) {
      names.insert(name);
    }
    return names;
  }
};

TEST_F(ExtractionTest, WritesContentTimeAndCallbacks) {
  ZipEntry small_entry = Stored("a.txt", "hello");
  small_entry.date = DosDate(2019, 3, 4);
  small_entry.time = DosTime(5, 6, 8);
  const ZipEntry small = small_entry;
  const ZipEntry big = Deflated("big.bin", SampleText(100000));
  const ZipEntry empty = Stored("empty.txt", "");
  const std::string archive = PutArchive("p.zip", {small, big, empty});
  const std::string target = MakeDir("out");

  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  ExtractRequest request = Request(archive, target);
  request.progress = [&](std::uint64_t so_far, std::uint64_t size) {
    progress.emplace_back(so_far, size);
  };
  ASSERT_TRUE(ExtractEntries(request));

  EXPECT_EQ(ReadFile("out/a.txt"), "hello");
  EXPECT_EQ(ReadFile("out/big.bin"), big.data);
  EXPECT_TRUE(platform::FileExists(target + "empty.txt"));
  EXPECT_EQ(ReadFile("out/empty.txt"), "");
  for (const ZipEntry* e : {&small, &big, &empty}) {
    // The empty entry gets its stored time too.
    EXPECT_EQ(platform::LastWriteTime(target + e->name), StoredTime(*e))
        << e->name;
  }
  // Entry numbers count from 1 in archive order.
  EXPECT_EQ(written_, (decltype(written_){
                          {"a.txt", 1}, {"big.bin", 2}, {"empty.txt", 3}}));

  // One call per chunk of at most 32768 bytes, none for the empty entry.
  ASSERT_GE(progress.size(), 1u + 100000 / 32768 + 1);
  // The lower bound above is 1 + 3 + 1 = 5: one call for the 5-byte a.txt and at least four chunks
  // for the 100000 bytes (3 x 32768 = 98304). The counts are cumulative, so each call of big.bin
  // adds at most 32768, and its first call is measured from 0, not from a.txt's 5.
  EXPECT_EQ(progress.front(), (std::pair<std::uint64_t, std::uint64_t>{5, 5}));
  std::uint64_t previous = 5;
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].second, 100000u);
    EXPECT_GT(progress[i].first, i == 1 ? 0 : previous);
    EXPECT_LE(progress[i].first - (i == 1 ? 0 : previous), 32768u);
    previous = progress[i].first;
  }
  EXPECT_EQ(progress.back().first, 100000u);
}

TEST_F(ExtractionTest, SelectionByNumbersAndPatterns) {
  const std::string archive =
      PutArchive("p.zip", {Stored("readme.txt", "1"),
                           Stored("bin/tool.DLL", "2"), Stored("tool.dll", "3"),
                           Stored("lib.dll.bak", "4"), Stored("notes", "5")});
  // From the table: a pattern matches the whole name, directory part included, in any case
  // ("*.dll" takes bin/tool.DLL but not lib.dll.bak). A trailing dot in the pattern is ignored,
  // and "tool" needs an exact name. Numbers outside 1..5 select nothing and are no error. An entry
  // selected twice is written once.
  const struct {
    const char* label;
    std::vector<SelectionItem> selection;
    std::vector<std::int64_t> numbers;
  } kCases[] = {
      {"empty selection", {}, {1, 2, 3, 4, 5}},
      {"number 2", {std::int64_t{2}}, {2}},
      {"*.dll in any case", {std::string("*.dll")}, {2, 3}},
      {"number and pattern",
       {std::int64_t{5}, std::string("readme.*")},
       {1, 5}},
      {"both select one entry",
       {std::int64_t{3}, std::string("tool.dll")},
       {3}},
      {"numbers out of range", {std::int64_t{0}, std::int64_t{6}}, {}},
      {"trailing dot", {std::string("NOTES.")}, {5}},
      {"no such name", {std::string("tool")}, {}},
  };
  int run = 0;
  for (const auto& c : kCases) {
    const std::string sub = "out" + std::to_string(run++);
    const std::string target = MakeDir(sub);
    // Extraction does not create "bin", so the test makes it for bin/tool.DLL.
    MakeDir(sub + "/bin");
    written_.clear();
    EXPECT_TRUE(ExtractEntries(Request(archive, target, c.selection)))
        << c.label;
    std::vector<std::int64_t> numbers;
    for (const auto& [name, number] : written_) {
      numbers.push_back(number);
      // Each entry's content is its own number, so this shows that the right data reached each
      // name.
      EXPECT_EQ(ReadFile(sub + "/" + name), std::to_string(number)) << c.label;
    }
    EXPECT_EQ(numbers, c.numbers) << c.label;
    // No file appears beyond the selected entries.
    EXPECT_EQ(FilesIn(target).size(), c.numbers.size()) << c.label;
  }
}

TEST_F(ExtractionTest, ExistingFilesAndMissingDirectories) {
  const std::string archive = PutArchive(
      "p.zip", {Stored("exists.txt", "new"), Stored("readonly.txt", "new"),
                Stored("bin/tool.dll", "dll"), Stored("sub/", ""),
                Stored("last.txt", "last")});
  const std::string target = MakeDir("out");
  // The longer old content checks that the file is cut to the new length, not overwritten in
  // place.
  WriteFile("out/exists.txt", "old content, longer than the new one");
  WriteFile("out/readonly.txt", "keep");
  // A read-only file is kept and left out of written_, and the run still returns true.
  std::filesystem::permissions(dir_ / "out/readonly.txt",
                               std::filesystem::perms::owner_read);

  // No "bin" directory yet: that entry is skipped, not created.
  ASSERT_TRUE(ExtractEntries(Request(archive, target)));
  EXPECT_EQ(ReadFile("out/exists.txt"), "new");
  EXPECT_EQ(ReadFile("out/readonly.txt"), "keep");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out/bin"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out/sub"));
  EXPECT_EQ(ReadFile("out/last.txt"), "last");

  // With the directories present, the file goes into "bin"; the directory
  // entry still cannot become a file.
  MakeDir("out/bin");
  MakeDir("out/sub");
  written_.clear();
  ASSERT_TRUE(ExtractEntries(Request(archive, target)));
  EXPECT_EQ(ReadFile("out/bin/tool.dll"), "dll");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "out/sub"));
  // Entry 2 (read-only) and entry 4 (the directory entry "sub/") are still not reported.
  EXPECT_EQ(written_,
            (decltype(written_){
                {"exists.txt", 1}, {"bin/tool.dll", 3}, {"last.txt", 5}}));
}

TEST_F(ExtractionTest, InvalidDateBecomesTodayWithStoredTimeOfDay) {
  ZipEntry e = Stored("undated", "x");
  e.date = 0;
  e.time = DosTime(10, 20, 30);
  const std::string target = MakeDir("out");
  const platform::LocalDateTime now = platform::LocalNow();
  ASSERT_TRUE(ExtractEntries(Request(PutArchive("p.zip", {e}), target)));
  const platform::Timestamp t = platform::LastWriteTime(target + "undated");
  EXPECT_EQ(t.day, platform::JulianDayNumber(now.year, now.month, now.day));
  // 10:20:30 is 37230 seconds, 37230000 ms; the date is today's local date.
  EXPECT_EQ(t.ms, 37230000);
}

TEST_F(ExtractionTest, TargetDirectoryForms) {
  const std::string zip = BuildZip({Stored("f.txt", "f")}).bytes;
  MakeDir("arch");
  PutArchive("arch/p.zip", zip);
  MakeDir("plain");

  // Blank: the archive's own directory; no trailing "/": one is added; the
  // archive path may leave out ".zip".
  EXPECT_TRUE(ExtractEntries(Request(PathOf("arch/p.zip"), "")));
  EXPECT_EQ(ReadFile("arch/f.txt"), "f");
  std::filesystem::remove(dir_ / "arch/f.txt");
  // A target of only whitespace counts as blank, and "arch/p" finds "arch/p.zip".
  EXPECT_TRUE(ExtractEntries(Request(PathOf("arch/p"), " \t\r\n")));
  EXPECT_EQ(ReadFile("arch/f.txt"), "f");
  EXPECT_TRUE(ExtractEntries(Request(PathOf("arch/p.zip"), PathOf("plain"))));
  EXPECT_EQ(ReadFile("plain/f.txt"), "f");

  // An archive path without a directory part: the current directory.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_ / "arch");
  std::filesystem::remove("f.txt");
  const bool result = ExtractEntries(Request("p.zip", ""));
  // The old working directory is restored before any check, so that the removal of the temporary
  // directory and later tests do not run from inside it.
  std::filesystem::current_path(previous);
  EXPECT_TRUE(result);
  EXPECT_EQ(ReadFile("arch/f.txt"), "f");
}

TEST_F(ExtractionTest, WithPathCreatesOneLevelOfTargetDirectory) {
  const std::string archive = PutArchive("p.zip", {Stored("f.txt", "f")});
  ExtractRequest one_level = Request(archive, PathOf("new"));
  // with_path creates only the last directory of the target.
  one_level.with_path = true;
  EXPECT_TRUE(ExtractEntries(one_level));
  EXPECT_EQ(ReadFile("new/f.txt"), "f");
  // Existing now: nothing to create, nothing fails.
  EXPECT_TRUE(ExtractEntries(one_level));

  ExtractRequest two_levels = Request(archive, PathOf("a/b"));
  two_levels.with_path = true;
  // Two missing levels fail, and nothing is created, not even "a".
  EXPECT_FALSE(ExtractEntries(two_levels));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a"));

  // Without the flag a missing directory is not created and not an error.
  EXPECT_TRUE(ExtractEntries(Request(archive, PathOf("c"))));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "c"));

  // A blank target is no directory that can be created: the result is
  // false, no folder of blanks appears, and the entries still go beside
  // the archive.
  std::filesystem::remove(dir_ / "f.txt");
  ExtractRequest blank = Request(archive, "  ");
  blank.with_path = true;
  EXPECT_FALSE(ExtractEntries(blank));
  EXPECT_EQ(ReadFile("f.txt"), "f");
  // Checked both relative to the working directory and inside the temporary directory.
  EXPECT_FALSE(std::filesystem::exists("  "));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "  "));
}

// An entry whose file would be the archive itself finds it held open by the
// extraction: it is skipped, and the archive stays as it was.
TEST_F(ExtractionTest, EntryNamedLikeTheArchiveIsSkipped) {
  const std::string bytes =
      BuildZip({Stored("a.txt", "a"), Stored("self.zip", "overwritten"),
                Stored("b.txt", "b")})
          .bytes;
  const std::string archive = PutArchive("self.zip", bytes);
  EXPECT_TRUE(ExtractEntries(Request(archive, "")));
  EXPECT_EQ(ReadFile("self.zip"), bytes);
  EXPECT_EQ(ReadFile("a.txt"), "a");
  EXPECT_EQ(ReadFile("b.txt"), "b");

  std::unique_ptr<ArchiveSession> session = OpenArchiveSession(archive);
  ASSERT_NE(session, nullptr);
  // Extraction by name through a session also reports success while it skips the entry.
  EXPECT_TRUE(session->ExtractByName("self.zip", Dir()));
  EXPECT_EQ(ReadFile("self.zip"), bytes);
}

// A target that ends in ":" is used as it stands, as a drive would be.
TEST_F(ExtractionTest, TargetEndingInAColonGetsNoSeparator) {
  const std::string archive = PutArchive("p.zip", {Stored("f.txt", "f")});
  EXPECT_TRUE(ExtractEntries(Request(archive, PathOf("x:"))));
  // On a POSIX file system this is a plain file named "x:f.txt" in the temporary directory.
  EXPECT_EQ(ReadFile("x:f.txt"), "f");
}

TEST_F(ExtractionTest, ArchiveThatCannotBeOpenedWritesNothing) {
  WriteFile("text.zip", "no archive");
  const std::string target = MakeDir("out");
  // A missing archive and a file that is no zip both give false.
  EXPECT_FALSE(ExtractEntries(Request(PathOf("missing.zip"), target)));
  EXPECT_FALSE(ExtractEntries(Request(PathOf("text.zip"), target)));
  EXPECT_TRUE(FilesIn(target).empty());
}

// Each of these ends the walk with a false result; the entry's file is
// closed and left, later entries are not written.
TEST_F(ExtractionTest, DamagedEntryFailsAndEndsTheWalk) {
  // 70000 bytes span more than two 32768-byte chunks.
  const std::string content = SampleText(70000);
  ZipEntry unsupported = Stored("victim", content);
  unsupported.method = 99;
  ZipEntry bad_crc = Deflated("victim", content);
  // Off by one bit.
  bad_crc.crc = testing::Crc32(content) ^ 1;
  ZipEntry broken = Deflated("victim", content);
  // 64 bytes of 0xFF are no valid deflate data.
  broken.compressed = std::string(64, '\xFF');
  ZipEntry truncated = Deflated("victim", content);
  const std::string deflated = testing::Deflate(content);
  truncated.compressed = deflated.substr(0, deflated.size() / 2);
  ZipEntry short_stored = Stored("victim", content.substr(0, 1000));
  // The header claims the full length and the full text's CRC, so only the missing bytes give the
  // entry away.
  short_stored.uncompressed_size = 70000;
  short_stored.crc = testing::Crc32(content);

  const struct {
    const char* label;
    ZipEntry victim;
    const char* failpoints;
  } kCases[] = {
      {"unsupported method: data cannot be opened", unsupported, ""},
      {"CRC mismatch", bad_crc, ""},
      {"broken deflate data: read error", broken, ""},
      {"deflate data cut short", truncated, ""},
      {"stored data shorter than recorded", short_stored, ""},
      {"write fails", Deflated("victim", content), "write:victim=1"},
      {"second write fails", Deflated("victim", content), "write:victim=*"},
  };
  int run = 0;
  for (const auto& c : kCases) {
#ifdef VX_FAILPOINTS
    ASSERT_TRUE(platform::SetFailpoints(c.failpoints));
#else
    // Skipped cases do not advance run, so "case0" is always the unsupported-method case.
    if (*c.failpoints != '\0') {
      continue;
    }
#endif
    const std::string name = "case" + std::to_string(run++);
    const std::string archive = PutArchive(
        name + ".zip",
        {Stored("first.txt", "1"), c.victim, Stored("after.txt", "3")});
    const std::string target = MakeDir(name);
    written_.clear();
    EXPECT_FALSE(ExtractEntries(Request(archive, target))) << c.label;
    // The victim file exists but after.txt does not.
    EXPECT_EQ(FilesIn(target), (std::set<std::string>{"first.txt", "victim"}))
        << c.label;
    // per_entry reports only entries written in full, so the victim is missing.
    EXPECT_EQ(written_, (decltype(written_){{"first.txt", 1}})) << c.label;
  }
  // The file of an entry whose data cannot be opened stays empty.
  EXPECT_EQ(ReadFile("case0/victim"), "");
}

// The targets an attacker would aim at exist outside the target directory
// and must stay as they are.
TEST_F(ExtractionTest, NamesLeadingOutsideAreNeverWritten) {
  MakeDir("outside/target/a/b");
  WriteFile("outside/x.exe", "original");
  WriteFile("x.exe", "original");
  const std::string target = Dir() + "outside/target/";
  const std::string absolute = Dir() + "outside/x.exe";
  ZipEntry overlong = Stored("a/..\xC0\xAF..\xC0\xAFx.exe", "evil");
  overlong.flag = 1 << 11;  // a "/" hidden in an overlong UTF-8 form
  const std::string archive = PutArchive(
      "evil.zip", {Stored("../x.exe", "evil"), Stored("..\\x.exe", "evil"),
                   Stored(absolute, "evil"), Stored("/x.exe", "evil"),
                   Stored("C:x.exe", "evil"), Stored("a/../../x.exe", "evil"),
                   Stored("a/b/../../../x.exe", "evil"),
                   Stored("a/b/../../../../x.exe", "evil"),
                   Stored("a/..", "evil"), overlong, Stored("ok.txt", "fine")});

  ExtractRequest request = Request(archive, target);
  request.with_path = true;
  // Refused names are skipped rather than failing the run.
  EXPECT_TRUE(ExtractEntries(request));
  EXPECT_EQ(ReadFile("outside/x.exe"), "original");
  EXPECT_EQ(ReadFile("x.exe"), "original");
  // Outside the target directory only what was there before.
  std::set<std::string> outside;
  for (const auto& [name, content] : Snapshot(dir_)) {
    // rfind from 0 is a prefix test: only paths outside "outside/target/" are kept.
    if (name.rfind("outside/target/", 0) != 0) {
      outside.insert(name);
    }
  }
  EXPECT_EQ(outside,
            (std::set<std::string>{"evil.zip", "outside/x.exe", "x.exe"}));
  EXPECT_EQ(ReadFile("outside/target/ok.txt"), "fine");
  for (const auto& [name, number] : written_) {
    // Every name reported as written passes IsRefusedEntryName as not refused.
    EXPECT_FALSE(IsRefusedEntryName(name)) << name;
  }
}

TEST_F(ExtractionTest, SameNameInOtherCaseAndDuplicates) {
  const std::string archive =
      PutArchive("p.zip", {Stored("Same.txt", "v1"), Stored("same.TXT", "v2"),
                           Stored("Same.txt", "v3"), Stored("other", "o")});
  const std::string target = MakeDir("out");
  // The name matches in any case, so all three entries are selected and "other" is not.
  ASSERT_TRUE(
      ExtractEntries(Request(archive, target, {std::string("Same.txt")})));
  EXPECT_EQ(written_, (decltype(written_){
                          {"Same.txt", 1}, {"same.TXT", 2}, {"Same.txt", 3}}));
  // Duplicates are written in archive order, so the last "Same.txt" (v3) wins. "same.TXT" is a
  // separate file on this case-sensitive file system.
  EXPECT_EQ(ReadFile("out/Same.txt"), "v3");
  EXPECT_EQ(ReadFile("out/same.TXT"), "v2");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out/other"));
}

TEST_F(ExtractionTest, NonAsciiNamesReachTheFileSystemAsUtf8) {
  ZipEntry flagged = Stored(
      "Gr\xC3\xBC\xC3\x9F"
      "e.txt",
      "utf8");
  flagged.flag = 1 << 11;
  // Without the flag the name is read as code page 437: 0x84 is ä, written as UTF-8 C3 A4.
  const std::string archive = PutArchive("p.zip", {flagged, Stored("\x84"
                                                                   "rger.txt",
                                                                   "cp437")});
  const std::string target = MakeDir("out");
  ASSERT_TRUE(ExtractEntries(Request(archive, target)));
  EXPECT_EQ(ReadFile("out/Gr\xC3\xBC\xC3\x9F"
                     "e.txt"),
            "utf8");
  EXPECT_EQ(ReadFile("out/\xC3\xA4"
                     "rger.txt"),
            "cp437");  // "ärger"
  // per_entry gets the name in code page 437 (ü 0x81, ß 0xE1), not the UTF-8 that was written to
  // disk.
  EXPECT_EQ(written_[0].first,
            "Gr\x81\xE1"
            "e.txt");
}

// The password applies to encrypted entries only: minizip would decrypt, and
// so garble, an unencrypted one too (or, built without decryption, refuse
// it).
TEST_F(ExtractionTest, PasswordLeavesUnencryptedEntriesAlone) {
  ZipEntry secret = Deflated("secret.txt", SampleText(5000));
  secret.password = "geheim";
  const std::string archive = PutArchive(
      "p.zip", {Deflated("plain.txt", "plain"), Stored("b.txt", "b"), secret});
  // The empty and whitespace-only passwords are tried as well.
  for (const char* password : {"geheim", "wrong", " \t", ""}) {
    const std::string sub = std::string("out_") + password;
    ExtractRequest request = Request(archive, MakeDir(sub));
    request.password = password;
    const bool result = ExtractEntries(request);
    EXPECT_EQ(ReadFile(sub + "/plain.txt"), "plain") << password;
    EXPECT_EQ(ReadFile(sub + "/b.txt"), "b") << password;
    // Decrypted only with the right password, where the library can.
    if (std::string(password) == "geheim" && result) {
      EXPECT_EQ(ReadFile(sub + "/secret.txt"), secret.data);
    } else {
      EXPECT_FALSE(result) << password;
    }
  }
}

}  // namespace
}  // namespace updater::archive
