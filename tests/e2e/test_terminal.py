"""The terminal screen through the real binary in a real terminal: a tmux
server of the test's own, one session per start of the updater.

The updater starts in an installation directory without the program, so in
interactive mode it shows the not-installed banner on rows 22-24 and waits
for one key; the screen transcript tells which key code the wait returned.
The pane's shell notes the terminal modes (stty -a) before and after the
run and the exit status, so every test can check that the terminal was
given back."""

import json
import os
import pathlib
import re
import shlex
import shutil
import signal
import subprocess
import time
import uuid

import pytest

TMUX = shutil.which("tmux")
pytestmark = pytest.mark.skipif(TMUX is None, reason="tmux is not installed")

# Key codes of the terminal screen (src/screen/terminal_input.h).
KEY_UP = 0x110000
KEY_F1 = 0x110010
KEY_ALT = 0x0800000

WHITE, RED, GREY, BLACK = (255, 255, 255), (170, 0, 0), (170, 170, 170), (0, 0, 0)
BANNER = [
    " Im aktuellen Verzeichnis",
    None,  # the program directory, filled in per run
    " ist kein Valdorinex installiert  [\u25c4\u2518]",
]
WAIT_SECONDS = 60  # generous: a sanitizer build on a busy machine


class Tmux:
    """A tmux server on a socket of its own, without any configuration."""

    def __init__(self):
        self.socket = f"vx-terminal-{os.getpid()}-{uuid.uuid4().hex[:8]}"

    def __call__(self, *args, check=True):
        return subprocess.run(
            [TMUX, "-L", self.socket, "-f", "/dev/null", *args],
            capture_output=True, text=True, check=check).stdout

    def kill(self):
        socket = self("display", "-p", "#{socket_path}", check=False).strip()
        self("kill-server", check=False)
        if socket:
            pathlib.Path(socket).unlink(missing_ok=True)


@pytest.fixture
def tmux():
    server = Tmux()
    yield server
    server.kill()


def wait_until(what, condition):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    pytest.fail(f"timed out waiting for {what}")


def parse_sgr_capture(text):
    """The rows of `capture-pane -e -N` as lists of (char, fg, bg), colours
    as RGB tuples, ("c", n) for an indexed colour, or None for the default."""
    rows = []
    fg = bg = None
    for line in text.split("\n"):
        cells = []
        i = 0
        while i < len(line):
            if line[i] == "\x1b":
                end = line.index("m", i)
                codes = [int(c) if c else 0 for c in line[i + 2:end].split(";")]
                k = 0
                while k < len(codes):
                    code = codes[k]
                    if code == 0:
                        fg = bg = None
                    elif code in (38, 48) and codes[k + 1] == 2:
                        colour = tuple(codes[k + 2:k + 5])
                        fg, bg = (colour, bg) if code == 38 else (fg, colour)
                        k += 4
                    elif code in (38, 48) and codes[k + 1] == 5:
                        colour = ("c", codes[k + 2])
                        fg, bg = (colour, bg) if code == 38 else (fg, colour)
                        k += 2
                    elif 30 <= code <= 37 or 90 <= code <= 97:
                        fg = ("c", code - 30 if code < 90 else code - 82)
                    elif 40 <= code <= 47 or 100 <= code <= 107:
                        bg = ("c", code - 40 if code < 100 else code - 92)
                    elif code == 39:
                        fg = None
                    elif code == 49:
                        bg = None
                    k += 1
                i = end + 1
            else:
                cells.append((line[i], fg, bg))
                i += 1
        rows.append(cells)
    return rows


class Run:
    """One start of the updater in a tmux session of `size` (columns, rows).

    `env` is the updater's environment on top of a clean one (no display,
    so that the terminal is the default screen). With `delay`, the pane
    waits that long before it starts the updater, so that keys sent at once
    are typed ahead, while the terminal is still in its line mode. With
    `job_control` the pane's shell runs the updater as a job of its own, as
    an interactive shell does; when the job stops, the shell notes the modes
    in "stty.stopped" and continues the job once the file "continue" is
    there."""

    def __init__(self, tmux, install_dir, env=None, size=(80, 30), delay=0,
                 job_control=False):
        self.tmux = tmux
        self.install_dir = install_dir
        self.work = install_dir.parent
        self.session = "run-" + uuid.uuid4().hex[:8]
        self.log = self.work / "screen.jsonl"
        environment = {"VX_SCREEN": "terminal", "VX_SCREEN_LOG": str(self.log)}
        environment.update(env or {})
        assignments = " ".join(
            f"{name}={shlex.quote(value)}" for name, value in environment.items()
            if value is not None)
        unset = " ".join(
            f"-u {name}" for name in
            ("DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "VX_KEYS", "VX_SCREEN")
        )
        q = lambda p: shlex.quote(str(p))
        script = self.work / "pane.sh"
        stopped = (
            "if [ $status -eq 148 ]; then\n"
            f"  stty -a > {q(self.work / 'stty.stopped')}\n"
            f"  while [ ! -e {q(self.work / 'continue')} ]; do sleep 0.1; done\n"
            "  fg > /dev/null; status=$?\n"
            "fi\n") if job_control else ""
        script.write_text(
            ("set -m\n" if job_control else "") +
            f"cd {q(install_dir)}\n"
            f"stty -a > {q(self.work / 'stty.before')}\n"
            f"sleep {delay}\n"
            f"sh -c 'echo $$ > {q(self.work / 'pid')}; "
            f"exec env {unset} {assignments} ./updater'\n"
            "status=$?\n" + stopped +
            f"stty -a > {q(self.work / 'stty.after')}\n"
            f"echo $status > {q(self.work / 'status')}\n"
            # On a line of its own, whatever keys typed ahead were echoed.
            "printf '\\nafter-run\\n'\n"
            "exec sleep 600\n")
        tmux("new-session", "-d", "-s", self.session, "-x", str(size[0]),
             "-y", str(size[1]), f"sh {q(script)}")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", self.session, *keys)

    def raw(self, data: bytes):
        self.tmux("send-keys", "-t", self.session, "-H",
                  *[f"{b:02x}" for b in data])

    def lines(self):
        return self.tmux("capture-pane", "-p", "-N", "-t",
                         self.session).split("\n")

    def cells(self):
        return parse_sgr_capture(
            self.tmux("capture-pane", "-p", "-e", "-N", "-t", self.session))

    def flag(self, name):
        return self.tmux("display", "-p", "-t", self.session,
                         "#{" + name + "}").strip()

    def events(self):
        if not self.log.exists():
            return []
        return [json.loads(line) for line in self.log.read_text().splitlines()]

    def pid(self):
        return int(wait_until("the updater's pid",
                              lambda: self._read(self.work / "pid")))

    def wait_for_key_wait(self):
        """Until the updater sits in its keyboard wait (raw mode is on)."""
        wait_until("the keyboard wait",
                   lambda: any(e["event"] == "wait" for e in self.events()))

    def wait_for_banner(self):
        wait_until("the banner", lambda: "ist kein Valdorinex installiert"
                   in "".join(self.lines()))

    def status(self):
        return int(wait_until("the end of the run",
                              lambda: self._read(self.work / "status")))

    def expect_terminal_given_back(self):
        before = modes(self.work / "stty.before")
        assert modes(self.work / "stty.after") == before
        wait_until("the shell's line",
                   lambda: "after-run" in [l.strip() for l in self.lines()])
        assert self.flag("alternate_on") == "0"
        assert self.flag("cursor_flag") == "1"
        assert self.flag("keypad_flag") == "0"
        # The shell's own output comes in the terminal's default colours.
        row = [l.strip() for l in self.lines()].index("after-run")
        assert {(fg, bg) for _, fg, bg in self.cells()[row]} == {(None, None)}

    @staticmethod
    def _read(path):
        try:
            text = path.read_text().strip()
        except FileNotFoundError:
            return None
        return text or None


def modes(path):
    """The terminal modes that `stty -a` wrote to `path`, without the size."""
    text = path.read_text()
    return re.sub(r"rows \d+; columns \d+;", "", text)


def key_codes(run):
    return [e["code"] for e in run.events() if e["event"] == "key"]


def expected_banner(install_dir):
    rows = list(BANNER)
    rows[1] = " " + str(install_dir) + "/"
    return [row[:48].ljust(48) for row in rows]


def test_default_screen_shows_the_banner_and_gives_the_shell_back(
        tmux, install_dir):
    # No VX_SCREEN and no display: the terminal is the screen.
    run = Run(tmux, install_dir, env={"VX_SCREEN": None})
    run.wait_for_banner()
    run.wait_for_key_wait()
    lines = run.lines()
    assert [line[:48] for line in lines[22:25]] == expected_banner(install_dir)
    # The grid is 48 columns wide; the rest of the terminal stays empty.
    assert all(line[48:].strip() == "" for line in lines)
    assert all(line.strip() == "" for line in lines[:22] + lines[25:])
    assert run.flag("pane_title") == "Valdorinex Updater v1.5"
    assert run.flag("cursor_flag") == "0"
    assert run.flag("alternate_on") == "1"

    run.keys("Enter")
    assert run.status() == 0
    assert key_codes(run) == [13]
    assert run.events()[-1]["event"] == "exit"
    run.expect_terminal_given_back()


@pytest.mark.parametrize("colorterm, white, red, grey, black", [
    ("truecolor", WHITE, RED, GREY, BLACK),
    ("24bit", WHITE, RED, GREY, BLACK),
    # Without true colour: the standard colours 15 (bright white), 1 (red),
    # 7 (white) and 0 (black).
    (None, ("c", 15), ("c", 1), ("c", 7), ("c", 0)),
])
def test_colours_of_the_banner_and_the_cleared_screen(
        tmux, install_dir, colorterm, white, red, grey, black):
    run = Run(tmux, install_dir, env={"COLORTERM": colorterm})
    run.wait_for_banner()
    rows = run.cells()
    for row in (22, 23, 24):
        assert {(fg, bg) for _, fg, bg in rows[row][:48]} == {(white, red)}, row
        assert {(fg, bg) for _, fg, bg in rows[row][48:]} <= {(None, None)}, row
    for row in (0, 10, 21):
        assert {(fg, bg) for _, fg, bg in rows[row][:48]} == {(grey, black)}, row
    run.keys("x")
    assert run.status() == 0
    run.expect_terminal_given_back()


@pytest.mark.parametrize("keys, code", [
    (["Enter"], 13),
    # The screen turns on the application keypad: keypad Enter is ESC O M.
    (["KPEnter"], 13),
    (["Escape"], 27),
    (["C-c"], 3),
    (["C-z"], 26),
    (["a"], ord("a")),
    (["Up"], KEY_UP),
    (["F1"], KEY_F1),
    (["M-Enter"], 13 | KEY_ALT),
    (["M-x"], ord("x") | KEY_ALT),
], ids=lambda v: str(v))
def test_key_codes(tmux, install_dir, keys, code):
    run = Run(tmux, install_dir)
    run.wait_for_key_wait()
    run.keys(*keys)
    assert run.status() == 0
    assert key_codes(run) == [code]
    run.expect_terminal_given_back()


def test_mouse_and_focus_reports_do_not_end_the_wait(tmux, install_dir):
    run = Run(tmux, install_dir)
    run.wait_for_key_wait()
    # Focus in and out, an SGR and an X10 mouse click, then the key "q".
    run.raw(b"\x1b[I\x1b[O\x1b[<0;5;5M\x1b[<0;5;5m\x1b[M !!q")
    assert run.status() == 0
    assert key_codes(run) == [ord("q")]
    run.expect_terminal_given_back()


@pytest.mark.parametrize("keys, code", [
    # Typed while the terminal was still in line mode: Enter arrived as LF.
    (["Enter"], 13),
    (["b", "a"], ord("b")),
    (["Up", "Enter"], KEY_UP),
    (["Escape"], 27),
], ids=lambda v: str(v))
def test_keys_typed_before_the_wait_are_taken_oldest_first(
        tmux, install_dir, keys, code):
    run = Run(tmux, install_dir, delay=2)
    run.keys(*keys)  # while the pane still sleeps
    assert run.status() == 0
    assert key_codes(run) == [code]
    run.expect_terminal_given_back()


@pytest.mark.parametrize("key", ["M-c", "M-C"])
def test_cancel_key_ends_the_program(tmux, install_dir, key):
    run = Run(tmux, install_dir)
    run.wait_for_key_wait()
    run.keys(key)
    assert run.status() == 0
    assert [e["event"] for e in run.events()] == ["wait", "cancel"]
    run.expect_terminal_given_back()


@pytest.mark.parametrize("signum", [
    signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT])
def test_fatal_signal_gives_the_terminal_back(tmux, install_dir, signum):
    run = Run(tmux, install_dir)
    run.wait_for_key_wait()
    os.kill(run.pid(), signum)
    # The shell reports a death by signal as 128 + its number.
    assert run.status() == 128 + signum
    assert [e["event"] for e in run.events()] == ["wait"]
    run.expect_terminal_given_back()


def test_a_stop_gives_the_terminal_back_until_the_job_continues(
        tmux, install_dir):
    run = Run(tmux, install_dir, job_control=True)
    run.wait_for_key_wait()
    os.kill(run.pid(), signal.SIGTSTP)
    wait_until("the stop", lambda: (run.work / "stty.stopped").exists()
               and run.flag("alternate_on") == "0")
    assert modes(run.work / "stty.stopped") == modes(run.work / "stty.before")
    assert run.flag("cursor_flag") == "1"
    (run.work / "continue").touch()
    wait_until("the screen drawn again", lambda: run.flag("alternate_on") == "1"
               and [line[:48] for line in run.lines()[22:25]]
               == expected_banner(install_dir))
    assert run.flag("cursor_flag") == "0"
    run.keys("Enter")
    assert run.status() == 0
    assert key_codes(run) == [13]
    run.expect_terminal_given_back()


def test_small_terminal_shows_what_fits(tmux, install_dir):
    # 24 rows by 46 columns: the last grid row and two columns are missing.
    run = Run(tmux, install_dir, size=(46, 24))
    wait_until("the banner", lambda: "Im aktuellen Verzeichnis" in
               "".join(run.lines()))
    run.wait_for_key_wait()
    lines = run.lines()[:24]
    expected = expected_banner(install_dir)
    assert lines[22:24] == [row[:46] for row in expected[:2]]
    # Nothing wrapped or scrolled.
    assert all(line.strip() == "" for line in lines[:22])
    run.keys("Enter")
    assert run.status() == 0
    assert key_codes(run) == [13]
    run.expect_terminal_given_back()


def test_resized_terminal_is_drawn_anew(tmux, install_dir):
    run = Run(tmux, install_dir, size=(40, 20))
    run.wait_for_key_wait()
    assert all(line.strip() == "" for line in run.lines())  # banner below
    tmux("resize-window", "-t", run.session, "-x", "80", "-y", "30")
    wait_until("the banner", lambda: [line[:48] for line in run.lines()[22:25]]
               == expected_banner(install_dir))
    run.keys("Escape")
    assert run.status() == 0
    assert key_codes(run) == [27]
    run.expect_terminal_given_back()


def test_without_a_terminal_the_program_stops_with_status_1(install_dir):
    # A new session has no controlling terminal, and the standard streams
    # are no terminals either.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["VX_SCREEN"] = "terminal"
    result = subprocess.run(
        [str(install_dir / "updater")], cwd=install_dir, env=env,
        stdin=subprocess.DEVNULL, capture_output=True, text=True,
        start_new_session=True, timeout=WAIT_SECONDS)
    assert result.returncode == 1
    assert "terminal" in result.stderr
    assert result.stdout == ""
    assert sorted(p.name for p in install_dir.iterdir()) == ["updater"]
