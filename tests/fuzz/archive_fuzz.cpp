// Lists and extracts arbitrary bytes as an archive, and checks that nothing
// is ever written outside the target directories: a sentinel file beside
// them keeps its content and no other file appears. Extraction by name
// through a session is checked against the whole-archive extraction.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/zip_reader.h"

namespace fs = std::filesystem;
using namespace updater::archive;

namespace {

constexpr char kSentinelContent[] = "sentinel: must never change";

struct Sandbox {
  fs::path root;
  fs::path archive;
  fs::path targets[3];  // whole walk, by-name walk, session
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "archive_fuzz: %s\n", why.c_str());
  std::abort();
}

std::string Slashed(const fs::path& p) {
  return p.string() + "/";
}

// Every target holds a "bin" directory so that names with a directory part
// are written too, and one level below it "bin/sub" so that "..", used from
// inside, has somewhere to lead.
void ResetTargets(const Sandbox& box) {
  for (const fs::path& target : box.targets) {
    fs::remove_all(target);
    fs::create_directories(target / "bin" / "sub");
  }
}

Sandbox MakeSandbox() {
  std::string pattern = (fs::temp_directory_path() / "vxfuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    Fail("cannot create the sandbox");
  }
  Sandbox box;
  box.root = pattern;
  fs::create_directories(box.root / "scratch");
  box.archive = box.root / "scratch" / "in.zip";
  box.targets[0] = box.root / "target";
  box.targets[1] = box.root / "by_name";
  box.targets[2] = box.root / "session";
  std::ofstream(box.root / "sentinel.exe") << kSentinelContent;
  // Where "../x.exe" from a target directory would lead.
  std::ofstream(box.root / "x.exe") << kSentinelContent;
  ResetTargets(box);
  return box;
}

void RemoveSandbox();

// Never destroyed, so that it is still there when the exit handler runs.
const Sandbox& TheSandbox() {
  static const Sandbox* const box = [] {
    auto* made = new Sandbox(MakeSandbox());
    // Removed when the run ends normally; kept after a failure, for a look.
    std::atexit(RemoveSandbox);
    return made;
  }();
  return *box;
}

void RemoveSandbox() {
  std::error_code ignored;
  fs::remove_all(TheSandbox().root, ignored);
}

std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) {
      std::ifstream in(item.path(), std::ios::binary);
      files[item.path().lexically_relative(root).string()] = {
          std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
  }
  return files;
}

void CheckNothingEscaped(const Sandbox& box) {
  for (const auto& item : fs::recursive_directory_iterator(box.root)) {
    if (item.is_symlink()) {
      Fail("symbolic link " + item.path().string());
    }
    const fs::path relative = item.path().lexically_relative(box.root);
    const std::string top = relative.begin()->string();
    if (top == "target" || top == "by_name" || top == "session") {
      continue;
    }
    if (relative == "scratch" || relative == "scratch/in.zip") {
      continue;
    }
    if (relative == "sentinel.exe" || relative == "x.exe") {
      std::ifstream in(item.path(), std::ios::binary);
      const std::string content{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
      if (content != kSentinelContent) {
        Fail("changed outside the target: " + relative.string());
      }
      continue;
    }
    Fail("written outside the target: " + relative.string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const Sandbox& box = TheSandbox();
  {
    std::ofstream out(box.archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data),
              static_cast<std::streamsize>(size));
  }
  const std::string archive = box.archive.string();

  const std::vector<std::string> names = ListNames(archive);
  const std::vector<EntryRecord> records = ListDetailed(archive);
  if (records.size() != names.size()) {
    Fail("the two listings differ in length");
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (records[i].name != names[i] || names[i].size() > 791) {
      Fail("listing names differ or are too long");
    }
  }

  ExtractRequest all;
  all.archive_path = archive;
  all.target_directory = Slashed(box.targets[0]);
  all.progress = [](std::uint64_t so_far, std::uint64_t entry_size) {
    if (so_far == 0 || so_far > entry_size) {
      Fail("progress beyond the entry's size");
    }
  };
  (void)ExtractEntries(all);
  CheckNothingEscaped(box);

  // A few names through both forms of extraction by name, into the "bin/sub"
  // directory so that "../" names are tried from below as well.
  std::unique_ptr<ArchiveSession> session = OpenArchiveSession(archive);
  if (session == nullptr && !names.empty()) {
    Fail("a listed archive that a session cannot open");
  }
  if (session != nullptr) {
    std::vector<std::string> selections(
        names.begin(), names.begin() + std::min<std::size_t>(names.size(), 4));
    selections.push_back("*");
    for (const std::string& name : selections) {
      ExtractRequest by_name;
      by_name.archive_path = archive;
      by_name.target_directory = Slashed(box.targets[1] / "bin" / "sub");
      by_name.selection = {name};
      const bool walked = ExtractEntries(by_name);
      const bool indexed =
          session->ExtractByName(name, Slashed(box.targets[2] / "bin" / "sub"));
      if (walked != indexed || Files(box.targets[1]) != Files(box.targets[2])) {
        Fail("session and whole walk differ for \"" + name + "\"");
      }
    }
  }
  CheckNothingEscaped(box);
  ResetTargets(box);
  return 0;
}
