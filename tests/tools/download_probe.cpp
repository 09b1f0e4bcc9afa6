// Drives the download stage on its own, as the update run calls it, for the
// end-to-end tests of the download layer.
//
//   download_probe ARCHIVE_PATH PROGRAM_DIRECTORY OUTPUT_FILE
//
// Settings: VX_UPDATE_HOST (the update host, required), VX_SCREEN_LOG (the
// screen transcript). The archive bytes go to OUTPUT_FILE when the download
// succeeds; standard output gets three lines:
//   success=0|1
//   size=<number of archive bytes>
//   message=<outcome message, its bytes in hexadecimal>
// The working directory receives "Updater.log" when the download writes it.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "download/fetch.h"
#include "platform/file.h"
#include "platform/process.h"
#include "screen/backend.h"
#include "screen/screen.h"

int main(int argc, char** argv) {
  using namespace updater;
  const std::vector<std::string> args = platform::Arguments(argc, argv);
  const std::optional<std::string> host =
      platform::GetEnvironment("VX_UPDATE_HOST");
  if (args.size() != 3 || !host) {
    std::fprintf(stderr,
                 "usage: VX_UPDATE_HOST=host download_probe ARCHIVE_PATH "
                 "PROGRAM_DIRECTORY OUTPUT_FILE\n");
    return 2;
  }
  screen::Screen screen(screen::MakeHeadlessBackend({}),
                        platform::GetEnvironment("VX_SCREEN_LOG").value_or(""));
  screen.SetUp();

  const download::DownloadResult result =
      download::Download(args[0], args[1], *host, screen);

  if (result.success &&
      !platform::WriteWholeFile(args[2], result.archive.view())) {
    std::fprintf(stderr, "download_probe: cannot write %s\n", argv[3]);
    return 3;
  }
  std::printf("success=%d\nsize=%zu\nmessage=", result.success ? 1 : 0,
              result.archive.size());
  for (const char c : result.message) {
    std::printf("%02x", static_cast<unsigned char>(c));
  }
  std::printf("\n");
  screen.Finish();
  return 0;
}
