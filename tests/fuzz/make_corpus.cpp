// Writes the seed archives of the archive fuzzer into a directory. Run once
// when the seeds change: archive_fuzz_corpus tests/fuzz/corpus
#include <fstream>
#include <string>
#include <vector>

#include "zip_builder.h"

using namespace updater::testing;

// Needs exactly one argument, the output directory; with any other count it exits with status 2
// and writes nothing.
int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  // Writes in binary mode so that the archive bytes reach the file unchanged; the temporary stream
  // is closed at the end of the statement.
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + name, std::ios::binary) << bytes;
  };

  put("stored.zip",
      BuildZip({Stored("a.txt", "hello"), Stored("b.txt", "")}).bytes);
  put("deflated.zip",
      BuildZip({Deflated("VXMain.exe", std::string(300, 'v') + "main")}).bytes);
  // The names climb out with "..", use a drive-relative "C:" form or end in "/", so the fuzzer
  // starts next to the name checks.
  put("paths.zip",
      BuildZip({Stored("bin/tool.dll", "dll"), Stored("../x.exe", "evil"),
                Stored("C:x.exe", "evil"), Stored("bin/../../../x.exe", "e"),
                Stored("dir/", "")})
          .bytes);
  ZipEntry utf8 = Stored(
      "Gr\xC3\xBC\xC3\x9F"
      "e.txt",
      "u");
  // Bit 11 of the general-purpose flag marks the name and the comment as UTF-8.
  utf8.flag = 1 << 11;
  utf8.comment = "Ma\xC3\x9F";
  put("names.zip",
      BuildZip({utf8, Stored("Same.txt", "1"), Stored("same.TXT", "2"),
                Stored("Same.txt", "3"), Stored("readme.", "4")})
          .bytes);
  ZipEntry bad_crc = Deflated("crc.bin", "checked data");
  // 1 is not the CRC of the data, so extraction must fail on the check.
  bad_crc.crc = 1;
  ZipEntry method = Stored("m.bin", "m");
  method.method = 99;
  ZipEntry dated = Stored("t.txt", "t");
  dated.date = 0;
  dated.time = DosTime(24, 0, 0);
  put("damaged.zip", BuildZip({bad_crc, dated, method}).bytes);
  put("empty.zip", BuildZip({}, "comment").bytes);
  return 0;
}
