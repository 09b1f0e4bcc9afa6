#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

namespace updater::platform {
namespace {

// Each case runs in a child process whose standard input and output are a
// fresh pseudo-terminal; the child takes the terminal over and then ends
// in its own way. The parent then checks the terminal's modes and what the
// child sent.
class TerminalDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      GTEST_SKIP() << "no pseudo-terminals here";
    }
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
  }

  void TearDown() override {
    if (slave_ >= 0) {
      close(slave_);
    }
    if (master_ >= 0) {
      close(master_);
    }
  }

  // Runs `end` in a child after the takeover; returns its wait status.
  int RunChild(const std::function<void(TerminalDevice&)>& end) {
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      TerminalDevice device;
      std::string error;
      if (!device.Open("<open>", "<reset>", error)) {
        _exit(90);
      }
      termios raw{};
      tcgetattr(STDIN_FILENO, &raw);
      if ((raw.c_lflag & (ECHO | ICANON | ISIG)) != 0) {
        _exit(91);
      }
      end(device);
      _exit(92);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  std::string Output() {
    std::string out;
    pollfd p{master_, POLLIN, 0};
    char buffer[256];
    while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  int master_ = -1;
  int slave_ = -1;
};

TEST_F(TerminalDeviceTest, EveryEndGivesTheTerminalBack) {
  const struct {
    const char* name;
    std::function<void(TerminalDevice&)> end;
    bool (*expected_status)(int);
  } kCases[] = {
      {"Close, then exit",
       [](TerminalDevice& device) {
         device.Close();
         device.Close();
         _exit(0);
       },
       [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 0; }},
      {"exit without Close", [](TerminalDevice&) { std::exit(0); },
       [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 0; }},
      {"SIGTERM", [](TerminalDevice&) { raise(SIGTERM); },
       [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGTERM; }},
      {"SIGHUP from outside",
       [](TerminalDevice&) {
         kill(getpid(), SIGHUP);
         pause();
       },
       [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGHUP; }},
      {"std::terminate", [](TerminalDevice&) { std::terminate(); },
       [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGABRT; }},
  };
  termios before{};
  ASSERT_EQ(tcgetattr(slave_, &before), 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int status = RunChild(c.end);
    EXPECT_TRUE(c.expected_status(status)) << "wait status " << status;
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    // The reset went out once, after the takeover.
    EXPECT_EQ(Output(), "<open><reset>");
    tcsetattr(slave_, TCSANOW, &before);  // the next case starts clean
  }
}

}  // namespace
}  // namespace updater::platform
