#include "download/fetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "screen/backend.h"
#include "screen/grid.h"
#include "screen/screen.h"
#include "support/temp_dir.h"

namespace updater::download {
namespace {

// Runs each test in its own temporary current directory, where the download
// would put "Updater.log".
class DownloadTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    TempDirTest::TearDown();
  }

  std::filesystem::path previous_;
};

[[nodiscard]] std::string RowText(const screen::Grid& grid, int row) {
  std::string text;
  for (int column = 0; column < screen::kColumns; ++column) {
    text.push_back(static_cast<char>(screen::At(grid, row, column).ch));
  }
  return text;
}

// libcurl rejects a URL longer than its input limit (8,000,000 bytes) when
// the option is set, so an overlong host makes the eighth option of the
// chain fail before anything reaches the network.
TEST_F(DownloadTest, RejectedOptionEndsTheStageBeforeTheTransfer) {
  screen::Screen screen(screen::MakeHeadlessBackend({}), "");
  screen.SetUp();
  screen.Write(2, 1, "Bitte etwas Geduld !", "W/N");
  const std::string host(8'000'001, 'h');

  const DownloadResult result =
      Download("C:\\VX\\VXMain.zip", Dir(), host, screen);

  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message,
            "HTTPS Einstellungen konnten nicht gesetzt werden.");
  // No status rows, no run log.
  EXPECT_EQ(RowText(screen.grid(), 2),
            " Bitte etwas Geduld !" + std::string(27, ' '));
  EXPECT_EQ(RowText(screen.grid(), 3), std::string(48, ' '));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Updater.log"));
}

}  // namespace
}  // namespace updater::download
