#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>

#include "platform/posix_io.h"
#include "platform/terminal.h"

namespace updater::platform {
namespace {

// What a signal handler needs to give the terminal back. Signal handlers
// may only call async-signal-safe functions (write, tcsetattr, sigaction,
// raise), so the bytes to send are prepared here when the terminal is
// taken over.
struct Takeover {
  int in_fd = -1;   // termios modes are set here
  int out_fd = -1;  // the screen is drawn here
  bool owns_fd = false;
  termios saved{};
  termios raw{};
  char open_bytes[1024] = {};
  std::size_t open_length = 0;
  char reset_bytes[128] = {};
  std::size_t reset_length = 0;
};

Takeover g_takeover;
volatile std::sig_atomic_t g_active = 0;  // the terminal is ours
volatile std::sig_atomic_t g_redraw = 0;
bool g_at_exit_registered = false;
std::terminate_handler g_previous_terminate = nullptr;

// Signals that end the process: the terminal is given back, then the
// signal takes its previous course. The faults are among them, so that a
// crash does not leave the user's shell without echo.
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kFatalCount = std::size(kFatalSignals);
struct sigaction g_previous_fatal[kFatalCount];
bool g_installed_fatal[kFatalCount] = {};
struct sigaction g_previous_winch;
struct sigaction g_previous_stop;

bool IsFault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

// Async-signal-safe.
void GiveBack() {
  if (g_active == 0) {
    return;
  }
  g_active = 0;
  (void)WriteAll(g_takeover.out_fd, g_takeover.reset_bytes, g_takeover.reset_length);
  ::tcsetattr(g_takeover.in_fd, TCSANOW, &g_takeover.saved);
}

// Async-signal-safe.
void TakeBack() {
  g_active = 1;
  ::tcsetattr(g_takeover.in_fd, TCSANOW, &g_takeover.raw);
  (void)WriteAll(g_takeover.out_fd, g_takeover.open_bytes, g_takeover.open_length);
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  GiveBack();
  for (std::size_t i = 0; i < kFatalCount; ++i) {
    if (kFatalSignals[i] == sig) {
      ::sigaction(sig, &g_previous_fatal[i], nullptr);
    }
  }
  if (IsFault(sig) && info != nullptr && info->si_code > 0) {
    // A real fault: returning repeats the faulting instruction, which now
    // meets the previous action with the true place of the fault.
    errno = saved_errno;
    return;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  errno = saved_errno;
}

void OnResize(int) {
  g_redraw = 1;
}

// A stop (only from outside: Ctrl+Z is an ordinary key in raw mode) gives
// the terminal to the shell until the program continues.
void OnStop(int) {
  const int saved_errno = errno;
  const bool was_active = g_active != 0;
  GiveBack();
  struct sigaction stop_default {};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &stop_default, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);  // stopped here until SIGCONT
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (was_active) {
    TakeBack();
    g_redraw = 1;
  }
  errno = saved_errno;
}

void OnTerminate() {
  GiveBack();
  if (g_previous_terminate != nullptr) {
    g_previous_terminate();
  }
  std::abort();
}

void GiveBackAtExit() {
  GiveBack();
}

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kFatalSignals) {
    sigaddset(&set, sig);
  }
  sigaddset(&set, SIGWINCH);
  sigaddset(&set, SIGTSTP);
  return set;
}

void InstallHandlers() {
  const sigset_t all = HandledSignals();
  for (std::size_t i = 0; i < kFatalCount; ++i) {
    const int sig = kFatalSignals[i];
    ::sigaction(sig, nullptr, &g_previous_fatal[i]);
    // A signal that the process was told to ignore (nohup) stays ignored.
    if ((g_previous_fatal[i].sa_flags & SA_SIGINFO) == 0 &&
        g_previous_fatal[i].sa_handler == SIG_IGN) {
      g_installed_fatal[i] = false;
      continue;
    }
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_mask = all;
    action.sa_flags = SA_SIGINFO;
    ::sigaction(sig, &action, nullptr);
    g_installed_fatal[i] = true;
  }
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  ::sigaction(SIGWINCH, &resize, &g_previous_winch);
  ::sigaction(SIGTSTP, nullptr, &g_previous_stop);
  if ((g_previous_stop.sa_flags & SA_SIGINFO) != 0 ||
      g_previous_stop.sa_handler != SIG_IGN) {
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    stop.sa_mask = all;
    ::sigaction(SIGTSTP, &stop, nullptr);
  }
  g_previous_terminate = std::set_terminate(OnTerminate);
  if (!g_at_exit_registered) {
    g_at_exit_registered = std::atexit(GiveBackAtExit) == 0;
  }
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < kFatalCount; ++i) {
    if (g_installed_fatal[i]) {
      ::sigaction(kFatalSignals[i], &g_previous_fatal[i], nullptr);
      g_installed_fatal[i] = false;
    }
  }
  ::sigaction(SIGWINCH, &g_previous_winch, nullptr);
  ::sigaction(SIGTSTP, &g_previous_stop, nullptr);
  std::set_terminate(g_previous_terminate);
}

// Raw input: bytes as typed, at once, without echo; Ctrl+C, Ctrl+Z, Ctrl+backslash,
// Ctrl+S and Ctrl+Q are keys, not signals or flow control. Output is passed
// as it is (the screen never sends a bare newline).
termios RawModes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP |
                                        INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

std::size_t CopyBytes(char* to, std::size_t capacity, std::string_view from) {
  const std::size_t n = from.size() < capacity ? from.size() : capacity;
  std::memcpy(to, from.data(), n);
  return n;
}

int PositiveEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return 0;
  }
  const int n = std::atoi(value);
  return n > 0 ? n : 0;
}

}  // namespace

TerminalDevice::~TerminalDevice() {
  Close();
}

bool TerminalDevice::Open(std::string_view open_sequence,
                          std::string_view reset_sequence,
                          std::string& error) {
  if (open_) {
    return true;
  }
  Takeover& t = g_takeover;
  if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1) {
    t.in_fd = STDIN_FILENO;
    t.out_fd = STDOUT_FILENO;
    t.owns_fd = false;
  } else {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error = std::string("no terminal can be opened: /dev/tty: ") +
              std::strerror(errno);
      return false;
    }
    t.in_fd = fd;
    t.out_fd = fd;
    t.owns_fd = true;
  }
  if (::tcgetattr(t.in_fd, &t.saved) != 0) {
    error = std::string("no terminal can be opened: ") + std::strerror(errno);
    if (t.owns_fd) {
      ::close(t.in_fd);
    }
    t.in_fd = t.out_fd = -1;
    return false;
  }
  t.raw = RawModes(t.saved);
  t.open_length = CopyBytes(t.open_bytes, sizeof t.open_bytes, open_sequence);
  t.reset_length =
      CopyBytes(t.reset_bytes, sizeof t.reset_bytes, reset_sequence);

  sigset_t handled = HandledSignals();
  sigset_t previous_mask;
  ::sigprocmask(SIG_BLOCK, &handled, &previous_mask);
  InstallHandlers();
  g_redraw = 0;
  TakeBack();
  ::sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  open_ = true;
  return true;
}

void TerminalDevice::Write(std::string_view bytes) {
  if (open_) {
    (void)WriteAll(g_takeover.out_fd, bytes.data(), bytes.size());
  }
}

TerminalDevice::ReadResult TerminalDevice::Read(std::string& out,
                                                int timeout_ms) {
  if (!open_) {
    return ReadResult::kGone;
  }
  pollfd p{g_takeover.in_fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeout_ms);
  if (ready < 0) {
    return errno == EINTR || errno == EAGAIN ? ReadResult::kInterrupted
                                             : ReadResult::kGone;
  }
  if (ready == 0) {
    return ReadResult::kTimeout;
  }
  if ((p.revents & POLLIN) == 0) {
    return ReadResult::kGone;  // hung up, or an error
  }
  char buffer[4096];
  const ssize_t n = ::read(g_takeover.in_fd, buffer, sizeof buffer);
  if (n > 0) {
    out.append(buffer, static_cast<std::size_t>(n));
    return ReadResult::kData;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
    return ReadResult::kInterrupted;
  }
  return ReadResult::kGone;
}

TerminalSize TerminalDevice::Size() const {
  winsize size{};
  if (open_ && ::ioctl(g_takeover.out_fd, TIOCGWINSZ, &size) == 0 &&
      size.ws_row > 0 && size.ws_col > 0) {
    return {size.ws_row, size.ws_col};
  }
  const int rows = PositiveEnvironment("LINES");
  const int columns = PositiveEnvironment("COLUMNS");
  return {rows > 0 ? rows : 24, columns > 0 ? columns : 80};
}

bool TerminalDevice::TakeRedrawRequest() {
  if (g_redraw == 0) {
    return false;
  }
  g_redraw = 0;
  return true;
}

void TerminalDevice::Close() {
  if (!open_) {
    return;
  }
  sigset_t handled = HandledSignals();
  sigset_t previous_mask;
  ::sigprocmask(SIG_BLOCK, &handled, &previous_mask);
  GiveBack();
  RemoveHandlers();
  ::sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  if (g_takeover.owns_fd) {
    ::close(g_takeover.in_fd);
  }
  g_takeover.in_fd = g_takeover.out_fd = -1;
  open_ = false;
}

}  // namespace updater::platform
