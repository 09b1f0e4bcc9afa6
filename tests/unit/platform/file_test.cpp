/*
 * Checks the platform file helpers, each test in a fresh temporary directory from TempDirTest.
 * Names are passed in code page 437 and stored under their UTF-8 form. FileExists accepts only
 * regular files, follows symlinks and matches names exactly, with no wildcards or case folding.
 * Rename never overwrites, while copy overwrites and keeps permissions but not the write time.
 * Output files refuse read-only and flock-locked targets. With VX_FAILPOINTS defined, configured
 * faults make chosen calls fail a set number of times.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/failpoints.h"
#include "support/temp_dir.h"

namespace updater::platform {
namespace {

namespace fs = std::filesystem;

class FileTest : public testing::TempDirTest {
 protected:
  // Clearing the failpoint settings after each test keeps injected faults from reaching the next
  // test. An empty setting is accepted, so the result is ignored.
  void TearDown() override {
#ifdef VX_FAILPOINTS
    (void)SetFailpoints("");
#endif
    TempDirTest::TearDown();
  }
};

TEST_F(FileTest, OnlyRegularFilesExist) {
  WriteFile("file.exe", "x");
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(dir_ / "file.exe", dir_ / "link.exe");
  fs::create_symlink(dir_ / "missing", dir_ / "dangling.exe");
  WriteFile("a*b?.exe", "x");
  // "FILE.EXE" and "f?le.exe" fail because matching is exact. "*.exe" fails although matching
  // files exist. "/dev/null" and "file.exe/x" fail as a device and a path through a file.
  const struct {
    std::string path;
    bool exists;
  } kCases[] = {
      {PathOf("file.exe"), true},     {PathOf("FILE.EXE"), false},
      {PathOf("folder"), false},      {PathOf("missing"), false},
      {PathOf("link.exe"), true},     {PathOf("dangling.exe"), false},
      {PathOf("a*b?.exe"), true},     {PathOf("*.exe"), false},
      {PathOf("f?le.exe"), false},    {"/dev/null", false},
      {PathOf("file.exe/x"), false},  {"", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
  }
  EXPECT_TRUE(DirectoryExists(PathOf("folder")));
  EXPECT_FALSE(DirectoryExists(PathOf("file.exe")));
}

TEST_F(FileTest, NonAsciiNamesRoundTripAsUtf8) {
  // "Prüfung.exe" in code page 437 is stored under its UTF-8 name.
  ASSERT_TRUE(WriteWholeFile(PathOf("Pr\x81" "fung.exe"), "data"));
  EXPECT_TRUE(fs::exists(dir_ / "Pr\u00FCfung.exe"));
  EXPECT_TRUE(FileExists(PathOf("Pr\x81" "fung.exe")));
  // ReadFile is given the UTF-8 name directly, so finding the data proves the rename target 0x84
  // was converted as well.
  EXPECT_TRUE(RenameFile(PathOf("Pr\x81" "fung.exe"), PathOf("\x84.exe")));
  EXPECT_EQ(ReadFile("\u00E4.exe"), "data");
}

TEST_F(FileTest, RenameNeverReplacesItsDestination) {
  WriteFile("a.exe", "new");
  WriteFile("b.exe", "old");
  // A refused rename leaves both files unchanged, and a missing source also yields false.
  EXPECT_FALSE(RenameFile(PathOf("a.exe"), PathOf("b.exe")));
  EXPECT_EQ(ReadFile("a.exe"), "new");
  EXPECT_EQ(ReadFile("b.exe"), "old");
  EXPECT_TRUE(RenameFile(PathOf("a.exe"), PathOf("c.exe")));
  EXPECT_FALSE(fs::exists(dir_ / "a.exe"));
  EXPECT_EQ(ReadFile("c.exe"), "new");
  EXPECT_FALSE(RenameFile(PathOf("missing"), PathOf("d.exe")));
}

TEST_F(FileTest, DeleteRemovesFilesOnly) {
  WriteFile("a.exe", "x");
  fs::create_directory(dir_ / "folder");
  EXPECT_TRUE(DeleteFile(PathOf("a.exe")));
  // A second delete of the same file fails, and a directory is neither deleted nor reported as
  // deleted.
  EXPECT_FALSE(DeleteFile(PathOf("a.exe")));
  EXPECT_FALSE(DeleteFile(PathOf("folder")));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

TEST_F(FileTest, CopyCarriesContentAndPermissionsButNotTheTime) {
  // Over 200 KiB, not a round size, with bytes that vary by position, so a copy that drops,
  // repeats or shifts a block fails the comparison.
  std::string big(200 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>(i * 7);
  }
  WriteFile("src.exe", big);
  ::chmod(PathOf("src.exe").c_str(), 0750);
  ASSERT_TRUE(SetFileTime(PathOf("src.exe"),
                          ToTimestamp({2001, 2, 3, 4, 5, 6, 0})));
  // The destination already exists, so this also shows that CopyFile replaces it, unlike
  // RenameFile.
  WriteFile("dst.exe", "previous content that is longer than nothing");
  ASSERT_TRUE(CopyFile(PathOf("src.exe"), PathOf("dst.exe")));
  EXPECT_EQ(ReadFile("dst.exe"), big);
  EXPECT_EQ(fs::status(dir_ / "dst.exe").permissions(),
            fs::status(dir_ / "src.exe").permissions());
  // The source time was set to 2001, so equal times would mean the copy carried the time over.
  EXPECT_NE(LastWriteTime(PathOf("dst.exe")), LastWriteTime(PathOf("src.exe")));
  EXPECT_FALSE(CopyFile(PathOf("missing"), PathOf("x.exe")));
  EXPECT_FALSE(fs::exists(dir_ / "x.exe"));
}

TEST_F(FileTest, FileTimesToTheMillisecond) {
  WriteFile("a.exe", "x");
  const LocalDateTime when{2024, 1, 5, 13, 45, 7, 250};
  ASSERT_TRUE(SetFileTime(PathOf("a.exe"), ToTimestamp(when)));
  EXPECT_EQ(LastWriteTime(PathOf("a.exe")), ToTimestamp(when));
  EXPECT_TRUE(LastWriteTime(PathOf("missing")).Empty());

  // Day 0: today's date with the given time of day.
  ASSERT_TRUE(SetFileTime(PathOf("a.exe"), Timestamp{0, 3600000}));
  const LocalDateTime now = LocalNow();
  const Timestamp got = LastWriteTime(PathOf("a.exe"));
  EXPECT_EQ(got.day, JulianDayNumber(now.year, now.month, now.day));
  EXPECT_EQ(got.ms, 3600000);
  EXPECT_FALSE(SetFileTime(PathOf("missing"), ToTimestamp(when)));
}

TEST_F(FileTest, WholeFileWriteReplacesTheContent) {
  WriteFile("log.txt", "a much longer earlier content");
  ASSERT_TRUE(WriteWholeFile(PathOf("log.txt"), std::string("a\rb\0c", 5)));
  EXPECT_EQ(ReadFile("log.txt"), std::string("a\rb\0c", 5));
  // Empty content still creates a file of size 0, and a missing parent directory makes the write
  // fail.
  ASSERT_TRUE(WriteWholeFile(PathOf("empty.zip"), ""));
  EXPECT_TRUE(FileExists(PathOf("empty.zip")));
  EXPECT_EQ(fs::file_size(dir_ / "empty.zip"), 0u);
  EXPECT_FALSE(WriteWholeFile(PathOf("no/such/dir.txt"), "x"));
}

TEST_F(FileTest, OutputFilesRefuseReadOnlyAndLockedFiles) {
  WriteFile("ro.dll", "keep");
  ::chmod(PathOf("ro.dll").c_str(), 0444);
  EXPECT_EQ(CreateOutputFile(PathOf("ro.dll")), nullptr);
  EXPECT_FALSE(WriteWholeFile(PathOf("ro.dll"), "x"));
  EXPECT_EQ(ReadFile("ro.dll"), "keep");

  WriteFile("held.dll", "keep");
  const int fd = ::open(PathOf("held.dll").c_str(), O_RDONLY);
  // The exclusive flock is held through a read-only descriptor. CreateOutputFile refuses while it
  // is held and succeeds once close releases it, replacing the content.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(CreateOutputFile(PathOf("held.dll")), nullptr);
  EXPECT_EQ(ReadFile("held.dll"), "keep");
  ::close(fd);

  auto file = CreateOutputFile(PathOf("held.dll"));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->Write("new", 3));
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(ReadFile("held.dll"), "new");
  EXPECT_EQ(CreateOutputFile(PathOf("missing/x.dll")), nullptr);
}

TEST_F(FileTest, CreateDirectoryMakesOneLevel) {
  // Zero means success. Creating an existing directory fails, and so does a nested one whose
  // parent is missing.
  EXPECT_EQ(CreateDirectory(PathOf("bin")), 0);
  EXPECT_TRUE(DirectoryExists(PathOf("bin")));
  EXPECT_NE(CreateDirectory(PathOf("bin")), 0);
  EXPECT_NE(CreateDirectory(PathOf("a/b")), 0);
}

#ifdef VX_FAILPOINTS
TEST_F(FileTest, InjectedFaultsFailTheNamedCallsOnly) {
  WriteFile("VXMain.exe", "x");
  WriteFile("other.exe", "x");
  // "=2" fails the first two matching renames and lets the third pass, "=*" fails every call, and
  // "=1" fails once.
  ASSERT_TRUE(SetFailpoints("rename:VX*.exe=2;delete:other.exe=*;write:*.log=1"));
  EXPECT_FALSE(RenameFile(PathOf("VXMain.exe"), PathOf("a.exe")));
  EXPECT_FALSE(RenameFile(PathOf("VXMain.exe"), PathOf("a.exe")));
  EXPECT_TRUE(RenameFile(PathOf("VXMain.exe"), PathOf("a.exe")));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(DeleteFile(PathOf("other.exe")));
  }
  EXPECT_TRUE(FileExists(PathOf("other.exe")));
  EXPECT_FALSE(WriteWholeFile(PathOf("Updater.log"), "text"));
  // The failed write still leaves an empty log file, so the injected fault strikes after the file
  // is created.
  EXPECT_EQ(fs::file_size(dir_ / "Updater.log"), 0u);  // nothing written
  EXPECT_TRUE(WriteWholeFile(PathOf("Updater.log"), "text"));
  // a.exe exists only because the third rename went through.
  EXPECT_TRUE(DeleteFile(PathOf("a.exe")));
}

TEST(Failpoints, MalformedSettingsAreRejected) {
  // These lack a colon or an '=', have an empty pattern or count, name an unknown operation, or
  // give a count that is negative or followed by other characters.
  for (const char* bad : {"rename", "rename:x", "rename:=1", "open:x=1",
                          "rename:x=", "rename:x=-1", "rename:x=1a"}) {
    EXPECT_FALSE(SetFailpoints(bad)) << bad;
  }
  // A count of 0 is valid, and copy, settime and create are accepted operations.
  EXPECT_TRUE(SetFailpoints("copy:a?c=*;settime:*=3;create:x=0"));
  EXPECT_TRUE(SetFailpoints(""));
}
#endif

}  // namespace
}  // namespace updater::platform
