// Times the detailed listing of an archive in-process, without the start-up
// of a program around it, so that only ListDetailed itself is measured.
//
// Usage: list_bench ARCHIVE [REPEAT]
// Prints one line: the entry count, then the time of each call in
// milliseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/zip_reader.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: list_bench ARCHIVE [REPEAT]\n");
    return 2;
  }
  const std::string archive = argv[1];
  const int repeat = argc > 2 ? std::atoi(argv[2]) : 1;
  std::size_t entries = 0;
  std::vector<double> times;
  for (int i = 0; i < repeat; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<updater::archive::EntryRecord> records =
        updater::archive::ListDetailed(archive);
    const auto end = std::chrono::steady_clock::now();
    entries = records.size();
    times.push_back(
        std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::printf("entries %zu ms", entries);
  for (const double ms : times) {
    std::printf(" %.3f", ms);
  }
  std::printf("\n");
  return entries == 0 ? 1 : 0;
}
