"""End-to-end tests of the desktop window.

Each module run starts its own X server (Xvfb) with a window manager
(openbox) that frames, maximises and sends close requests, drives the window
with xdotool and reads it back through screenshots, window properties and
the clipboard. The updater runs in an empty installation directory, so it
shows the not-installed banner (white on red, rows 22 to 24) and waits for
one key; its screen transcript tells which key code the wait returned.
"""

import ctypes
import ctypes.util
import json
import os
import pathlib
import shutil
import subprocess
import time

import pytest

from conftest import UPDATER

HERE = pathlib.Path(__file__).resolve().parent
LSAN_SUPPRESSIONS = HERE / "test_window_lsan.supp"
BUILD_DIR = pathlib.Path(os.environ.get("VX_BUILD_DIR", UPDATER.parent))
TITLE = "Valdorinex Updater v1.5"
SCREEN_SIZE = (1024, 768)
WAIT_LIMIT = 30  # seconds: generous, for sanitizer builds on a busy machine

RED = (170, 0, 0)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
MARKED_RED = (85, 255, 255)  # red background with its colour index inverted
MENU_GREY = (170, 170, 170)


def _window_screen_built():
    cache = BUILD_DIR / "CMakeCache.txt"
    if not cache.exists():
        return False
    text = cache.read_text(errors="replace")
    return "VX_WINDOW:BOOL=ON" in text and "SDL2_FOUND:INTERNAL=1" in text


def _missing_tools():
    tools = ["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xclip"]
    return [tool for tool in tools if shutil.which(tool) is None]


if not _window_screen_built():
    pytest.skip("this build has no window screen", allow_module_level=True)
if _missing_tools():
    pytest.skip(f"missing {_missing_tools()}", allow_module_level=True)
try:
    from PIL import Image, ImageChops, ImageGrab  # noqa: E402
except ImportError:
    pytest.skip("python3-pil is missing", allow_module_level=True)
if not getattr(Image.core, "HAVE_XCB", False):
    pytest.skip("python3-pil has no X11 screenshots", allow_module_level=True)


def poll(condition, what, limit=WAIT_LIMIT):
    """Calls `condition` until it gives a true value, which is returned."""
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


# --- a few Xlib calls for what no command-line tool sends -------------------

class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
        ("pad", ctypes.c_long * 12),  # the rest of an XEvent
    ]


class _ConfigureNotify(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("event", ctypes.c_ulong),
        ("window", ctypes.c_ulong),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("border_width", ctypes.c_int),
        ("above", ctypes.c_ulong),
        ("override_redirect", ctypes.c_int),
        ("pad", ctypes.c_long * 12),
    ]


_CLIENT_MESSAGE = 33
_CONFIGURE_NOTIFY = 22
_STRUCTURE_NOTIFY_MASK = 1 << 17
_SUBSTRUCTURE_MASK = (1 << 19) | (1 << 20)  # redirect and notify


class Xlib:
    def __init__(self, display):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_long, ctypes.c_void_p]
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.lib.XPending.argtypes = [ctypes.c_void_p]
        self.lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(display.encode())
        assert self.display, f"cannot open display {display}"

    def atom(self, name):
        return self.lib.XInternAtom(self.display, name.encode(), 0)

    def send(self, window, message_type, data, to_root):
        """A client message about `window`: to the window manager through the
        root window, or straight to the window."""
        event = _ClientMessage()
        event.type = _CLIENT_MESSAGE
        event.send_event = 1
        event.window = window
        event.message_type = self.atom(message_type)
        event.format = 32
        for i, value in enumerate(data):
            event.data[i] = value
        target = self.lib.XDefaultRootWindow(self.display) if to_root else window
        mask = _SUBSTRUCTURE_MASK if to_root else 0
        self.lib.XSendEvent(self.display, target, 0, mask, ctypes.byref(event))
        self.lib.XSync(self.display, 0)

    def watch_size(self, window):
        """From now on, notes every size that `window` takes."""
        self.lib.XSelectInput(self.display, window, _STRUCTURE_NOTIFY_MASK)
        self.lib.XSync(self.display, 0)

    def sizes_until(self, window, done, what):
        """The sizes that the watched `window` took, read until `done(sizes)`."""
        sizes = []
        event = _ConfigureNotify()

        def read():
            while self.lib.XPending(self.display):
                self.lib.XNextEvent(self.display, ctypes.byref(event))
                if event.type == _CONFIGURE_NOTIFY and event.window == window:
                    size = (event.width, event.height)
                    if not sizes or sizes[-1] != size:
                        sizes.append(size)
            return done(sizes)

        poll(read, what)
        return sizes

    def close(self):
        self.lib.XCloseDisplay(self.display)


# --- the desktop: X server and window manager -------------------------------

OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <!-- No key or mouse bindings of its own: every key reaches the window. -->
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
"""


def start_x_server(screen=SCREEN_SIZE):
    """Starts Xvfb on a free display; gives (process, ":N")."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
         f"{screen[0]}x{screen[1]}x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    assert number, "Xvfb did not start"
    return server, f":{number}"


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Desktop:
    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)
        self.xlib = Xlib(display)

    def tool(self, *args, check=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True,
                                timeout=WAIT_LIMIT)
        if check:
            assert result.returncode == 0, f"{args}: {result.stderr!r}"
        return result.stdout.decode("utf-8", errors="replace")

    def geometry(self, window):
        """(x, y, width, height) of the client area on the screen."""
        info = self.tool("xwininfo", "-id", str(window))
        fields = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def prop(self, window, name):
        return self.tool("xprop", "-id", str(window), name)

    def screenshot(self):
        return ImageGrab.grab(xdisplay=self.display).convert("RGB")

    def key(self, window, *keys):
        self.tool("xdotool", "windowactivate", "--sync", str(window), check=False)
        self.tool("xdotool", "windowfocus", "--sync", str(window))
        self.tool("xdotool", "key", *keys)

    def mouse(self, *commands):
        self.tool("xdotool", *commands)

    def clipboard(self):
        result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env,
                                capture_output=True, timeout=WAIT_LIMIT)
        return result.stdout.decode("utf-8") if result.returncode == 0 else None


@pytest.fixture(scope="module")
def desktop(tmp_path_factory):
    home = tmp_path_factory.mktemp("desktop")
    config = home / "rc.xml"
    config.write_text(OPENBOX_CONFIG)
    server, display = start_x_server()
    desk = None
    manager = None
    try:
        manager = subprocess.Popen(
            ["openbox", "--config-file", str(config)],
            env=dict(os.environ, DISPLAY=display, HOME=str(home)),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desk = Desktop(display)
        poll(lambda: "window id" in desk.tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                              check=False),
             "the window manager")
        yield desk
    finally:
        if desk is not None:
            desk.xlib.close()
        if manager is not None:
            stop(manager)
        stop(server)


# --- the updater in its window ----------------------------------------------

def updater_env(display, log, **extra):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith("VX_") and key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(VX_SCREEN_LOG=str(log),
               LSAN_OPTIONS=f"suppressions={LSAN_SUPPRESSIONS}:print_suppressions=0")
    if display is not None:
        env["DISPLAY"] = display
    env.update(extra)
    return env


def events(log):
    if not log.exists():
        return []
    return [json.loads(line) for line in log.read_text(encoding="utf-8").splitlines()
            if line.strip()]


class Run:
    """One updater process with its window, waiting at the banner."""

    def __init__(self, desk, install_dir):
        self.desk = desk
        self.log = install_dir / "screen.jsonl"
        self.stderr_path = install_dir / "stderr.txt"
        # No VX_SCREEN: a reachable display makes the window the default.
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                [str(install_dir / "updater")], cwd=install_dir,
                env=updater_env(desk.display, self.log),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        self.wait_event = poll(self._waiting, "the banner's keyboard wait")
        self.window = int(poll(self._window, "the window").split()[0])

    def _waiting(self):
        assert self.process.poll() is None, f"updater ended: {self.stderr()}"
        return next((e for e in events(self.log) if e["event"] == "wait"), None)

    def _window(self):
        return self.desk.tool("xdotool", "search", "--name", f"^{TITLE}$",
                              check=False).strip()

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def rows(self):
        return self.wait_event["rows"]

    def finish(self):
        """Waits for the end of the process; its exit status."""
        try:
            return self.process.wait(timeout=WAIT_LIMIT)
        except subprocess.TimeoutExpired:
            raise AssertionError("updater did not end") from None

    def keys(self):
        return [e["code"] for e in events(self.log) if e["event"] == "key"]

    def client(self):
        return self.desk.geometry(self.window)

    def cell_centre(self, row, column, geometry):
        """The screen position of a cell's centre in a window whose client
        area is exactly the grid."""
        x, y, width, height = geometry
        cell_w, cell_h = width // 48, height // 25
        return (x + column * cell_w + cell_w // 2, y + row * cell_h + cell_h // 2)


@pytest.fixture
def run(desktop, install_dir):
    started = Run(desktop, install_dir)
    yield started
    stop(started.process)
    assert "ERROR: LeakSanitizer" not in started.stderr(), started.stderr()
    assert "runtime error" not in started.stderr(), started.stderr()


def red_box(image, geometry):
    """Bounding box (left, top, right, bottom) of the banner red inside the
    client area, relative to it; None when there is none."""
    x, y, width, height = geometry
    r, g, b = image.crop((x, y, x + width, y + height)).split()
    mask = ImageChops.multiply(
        ImageChops.multiply(r.point(lambda v: 255 if v == RED[0] else 0),
                            g.point(lambda v: 255 if v == RED[1] else 0)),
        b.point(lambda v: 255 if v == RED[2] else 0))
    return mask.getbbox()


# --- the tests ----------------------------------------------------------------

def test_window_opens_centred_with_title_icon_and_grid(desktop, run):
    assert TITLE in run.desk.prop(run.window, "_NET_WM_NAME")
    assert TITLE in run.desk.prop(run.window, "WM_NAME")
    icon = run.desk.prop(run.window, "_NET_WM_ICON")
    assert "Icon (32 x 32)" in icon, icon

    # DejaVu Sans Mono (or Lucida Console) meets the 15 x 25 pixel cell.
    x, y, width, height = run.client()
    assert (width, height) == (720, 625)

    # The frame that the window manager put around it is centred in the
    # work area (the whole screen: openbox has no panels here).
    extents = run.desk.prop(run.window, "_NET_FRAME_EXTENTS").split("=")[1]
    left, right, top, bottom = (int(v) for v in extents.split(","))
    frame_x, frame_y = x - left, y - top
    frame_w, frame_h = width + left + right, height + top + bottom
    assert abs(frame_x - (SCREEN_SIZE[0] - frame_w) // 2) <= 1
    assert abs(frame_y - (SCREEN_SIZE[1] - frame_h) // 2) <= 1


def test_banner_cells_show_palette_colours(desktop, run):
    geometry = run.client()
    x, y, width, height = geometry
    cell_w, cell_h = width // 48, height // 25
    image = run.desk.screenshot()
    pixels = image.load()
    # Rows 22 to 24 are white on red over the whole width, rows above are
    # black; the red is exactly palette red.
    for row in range(25):
        for column in (0, 47):
            px, py = x + column * cell_w + 1, y + row * cell_h + 1
            expected = RED if row >= 22 else BLACK
            assert pixels[px, py] == expected, (row, column)
    assert red_box(image, geometry) == (0, 22 * cell_h, width, height)
    # The text is white: the banner's cells hold white pixels where it has
    # letters ("I" of "Im aktuellen ..." at column 1) and none where blank.
    def white_in(row, column):
        return sum(1 for dx in range(cell_w) for dy in range(cell_h)
                   if pixels[x + column * cell_w + dx, y + row * cell_h + dy] == WHITE)
    assert white_in(22, 1) > 0
    assert white_in(22, 0) == 0
    # The box-drawing corner of the Enter-key mark is drawn by the font:
    # its vertical stroke reaches the top edge of the cell.
    last_row = run.rows()[24]
    corner = last_row.index("\u2518")
    top_line = [pixels[x + corner * cell_w + dx, y + 24 * cell_h] for dx in range(cell_w)]
    assert any(p != RED for p in top_line)


OTHER = "other"  # any code but 13 and 27

KEY_CASES = [
    ("Return", 13),
    ("KP_Enter", 13),
    ("Escape", 27),
    ("shift+Escape", 27),
    ("ctrl+Escape", 27),
    ("shift+Return", OTHER),
    ("ctrl+Return", OTHER),
    ("alt+Return", OTHER),
    ("alt+F4", OTHER),
    ("alt+space", OTHER),
    ("ctrl+Pause", OTHER),  # Ctrl+Break
    ("ctrl+m", OTHER),
    ("ctrl+bracketleft", OTHER),
    ("a", ord("a")),
    ("shift+a", ord("A")),
]


@pytest.mark.parametrize("keys,expected", KEY_CASES, ids=[k for k, _ in KEY_CASES])
def test_key_codes_at_a_wait(desktop, run, keys, expected):
    run.desk.key(run.window, keys)
    assert run.finish() == 0, run.stderr()
    codes = run.keys()
    assert len(codes) == 1, codes
    if expected == OTHER:
        assert codes[0] not in (13, 27), f"{keys} gave {codes[0]}"
    else:
        assert codes[0] == expected, f"{keys} gave {codes[0]}"
    assert events(run.log)[-1]["event"] == "exit"


def test_alt_c_ends_the_program_at_the_wait(desktop, run):
    run.desk.key(run.window, "alt+c")
    assert run.finish() == 0, run.stderr()
    kinds = [e["event"] for e in events(run.log)]
    assert kinds == ["wait", "cancel"]


def test_close_requests_neither_close_the_window_nor_end_the_wait(desktop, run):
    xlib = run.desk.xlib
    # As a task bar asks: through the window manager, which then sends the
    # window WM_DELETE_WINDOW; and as another program might: straight to it.
    xlib.send(run.window, "_NET_CLOSE_WINDOW", [0, 1, 0, 0, 0], to_root=True)
    xlib.send(run.window, "WM_PROTOCOLS",
              [xlib.atom("WM_DELETE_WINDOW"), 0, 0, 0, 0], to_root=False)
    # Give the window every chance to (wrongly) go away.
    time.sleep(1.0)
    assert run.process.poll() is None
    assert "IsViewable" in run.desk.tool("xwininfo", "-id", str(run.window))
    assert run.keys() == []
    run.desk.key(run.window, "Return")
    assert run.finish() == 0, run.stderr()
    assert run.keys() == [13]


def test_maximised_window_keeps_the_grid_centred_on_black(desktop, run):
    before = run.client()
    xlib = run.desk.xlib
    xlib.send(run.window, "_NET_WM_STATE",
              [1, xlib.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
               xlib.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0], to_root=True)
    geometry = poll(lambda: (g := run.client())[2] > before[2] and g, "maximising")

    def centred_grid():
        box = red_box(run.desk.screenshot(), geometry)
        if box is None:
            return None
        left, top, right, bottom = box
        if right - left <= 0 or (right - left) % 48 or (bottom - top) % 3:
            return None
        cell_w, cell_h = (right - left) // 48, (bottom - top) // 3
        grid_top = top - 22 * cell_h
        if abs(left - (geometry[2] - right)) > 1 or abs(grid_top - (geometry[3] - bottom)) > 1:
            return None
        return box, (cell_w, cell_h)

    (left, top, right, bottom), (cell_w, cell_h) = poll(centred_grid, "the centred grid")
    # The font grew with the window; the window kept its maximised size.
    assert cell_w > 15 and cell_h > 25
    assert run.client()[2:] == geometry[2:]
    # The maximised area is no grid size: there are margins, and they are
    # black beside, above and below the grid.
    x, y = geometry[:2]
    grid_top = top - 22 * cell_h
    assert (left, grid_top) != (0, 0)
    pixels = run.desk.screenshot().load()
    samples = []
    if left > 0:
        samples += [(left - 1, top + 1), (right, top + 1)]
    if grid_top > 0:
        samples += [(left + 1, grid_top - 1), (left + 1, bottom)]
    for px, py in samples:
        assert pixels[x + px, y + py] == BLACK, (px, py)
    run.desk.key(run.window, "Return")
    assert run.finish() == 0, run.stderr()
    assert run.keys() == [13]


def test_resizing_scales_the_font_and_snaps_to_the_grid(desktop, run):
    xlib = run.desk.xlib
    xlib.watch_size(run.window)

    def grid_size(size):
        return size[0] % 48 == 0 and size[1] % 25 == 0

    def resize(width, height):
        """Resizes the window as a user would; gives the size it settles at
        after first taking the new size."""
        run.desk.tool("xdotool", "windowsize", str(run.window), str(width), str(height))
        sizes = xlib.sizes_until(
            run.window,
            lambda seen: (width, height) in seen and seen[-1] != (width, height)
            and grid_size(seen[-1]),
            f"the window to snap from {width}x{height}")
        return sizes[-1]

    assert run.client()[2:] == (720, 625)
    # Between two font sizes: the window snaps down to the grid of the
    # largest font that fits.
    grown = resize(800, 700)
    assert 720 < grown[0] <= 800 and 625 < grown[1] <= 700
    # A smaller font.
    shrunk = resize(500, 400)
    assert 48 * 4 <= shrunk[0] <= 500 and 25 * 8 <= shrunk[1] <= 400
    # The banner follows the font: rows 22 to 24 over the whole width.
    cell_h = shrunk[1] // 25
    geometry = run.client()
    assert geometry[2:] == shrunk
    assert poll(lambda: red_box(run.desk.screenshot(), geometry)
                == (0, 22 * cell_h, shrunk[0], shrunk[1]), "the repainted banner")
    # Too narrow (under 4 pixels a cell) or too low (under 8): no font
    # fits, and the window returns to the grid in the font it had.
    assert resize(180, 400) == shrunk
    assert resize(500, 190) == shrunk
    run.desk.key(run.window, "Return")
    assert run.finish() == 0, run.stderr()
    assert run.keys() == [13]


def test_mark_and_copy_puts_marked_cells_on_the_clipboard(desktop, run):
    desk = run.desk
    geometry = run.client()
    x, y, width, height = geometry
    cell_w, cell_h = width // 48, height // 25
    rows = run.rows()
    arrow = rows[24].index("\u25c4")

    def choose_mark_item(row, column):
        mx, my = run.cell_centre(row, column, geometry)
        desk.mouse("mousemove", str(mx), str(my), "click", "3")
        # The menu opens at the pointer with its one item.
        poll(lambda: desk.screenshot().getpixel((mx + 3, my + 3)) == MENU_GREY, "the menu")
        desk.mouse("mousemove", str(mx + cell_w * 3), str(my + cell_h // 2), "click", "1")

    def drag(first, last, check_marked=None):
        desk.mouse("mousemove", *map(str, run.cell_centre(*first, geometry)), "mousedown", "1")
        desk.mouse("mousemove", *map(str, run.cell_centre(*last, geometry)))
        if check_marked:
            check_marked()
        desk.mouse("mouseup", "1")

    def arrow_cell_marked():
        corner = (x + arrow * cell_w + 1, y + 24 * cell_h + 1)
        poll(lambda: desk.screenshot().getpixel(corner) == MARKED_RED, "the inverted cells")

    # The arrow and the corner of the Enter-key mark.
    choose_mark_item(10, 10)
    drag((24, arrow), (24, arrow + 1), arrow_cell_marked)
    assert poll(lambda: desk.clipboard() == "\u25c4\u2518", "the clipboard")
    # The mark is gone after the copy.
    corner = (x + arrow * cell_w + 1, y + 24 * cell_h + 1)
    poll(lambda: desk.screenshot().getpixel(corner) == RED, "the unmarked cells")

    # One choice allows one selection: a second drag copies nothing.
    drag((22, 1), (23, 3))
    assert desk.clipboard() == "\u25c4\u2518"

    # Several rows, dragged from the bottom right to the top left.
    choose_mark_item(5, 5)
    drag((23, 3), (22, 1))
    expected = rows[22][1:4] + "\r\n" + rows[23][1:4]
    assert poll(lambda: desk.clipboard() == expected, "the two-row text")

    # None of it reached the program: the wait is still on, and the next key
    # is the first one it returns.
    assert run.process.poll() is None
    desk.key(run.window, "Return")
    assert run.finish() == 0, run.stderr()
    assert run.keys() == [13]


# --- without a desktop --------------------------------------------------------

@pytest.mark.parametrize("display", [None, ":9999"], ids=["unset", "no-server"])
def test_no_display_exits_1_before_the_run(install_dir, display):
    log = install_dir.parent / "screen.jsonl"
    result = subprocess.run(
        [str(install_dir / "updater")], cwd=install_dir,
        env=updater_env(display, log, VX_SCREEN="window"),
        stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT_LIMIT)
    assert result.returncode == 1, result.stderr
    assert events(log) == []
    assert sorted(p.name for p in install_dir.iterdir()) == ["updater"]


def test_window_larger_than_the_screen_gets_a_smaller_font(install_dir):
    # 720 x 625 does not fit on 640 x 480: the window is limited to the
    # screen and the font made smaller by the resizing rule. No window
    # manager: the client area is the whole window.
    server, display = start_x_server(screen=(640, 480))
    desk = None
    try:
        desk = Desktop(display)
        started = Run(desk, install_dir)
        try:
            x, y, width, height = geometry = started.client()
            assert width % 48 == 0 and height % 25 == 0
            assert width <= 640 and height <= 480
            assert width >= 48 * 12 and height >= 25 * 18  # not needlessly small
            assert abs(x - (640 - width) // 2) <= 1 and abs(y - (480 - height) // 2) <= 1
            cell_h = height // 25
            assert poll(lambda: red_box(desk.screenshot(), geometry)
                        == (0, 22 * cell_h, width, height), "the banner")
        finally:
            stop(started.process)
    finally:
        if desk is not None:
            desk.xlib.close()
        stop(server)


def test_program_ends_when_the_display_goes_away(install_dir):
    server, display = start_x_server()
    try:
        log = install_dir / "screen.jsonl"
        stderr_path = install_dir.parent / "stderr.txt"
        with open(stderr_path, "wb") as stderr:
            process = subprocess.Popen(
                [str(install_dir / "updater")], cwd=install_dir,
                env=updater_env(display, log, VX_SCREEN="window"),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        try:
            poll(lambda: any(e["event"] == "wait" for e in events(log)), "the wait")
            stop(server)
            status = process.wait(timeout=WAIT_LIMIT)
        finally:
            stop(process)
        assert status == 0, stderr_path.read_text(errors="replace")
        assert [e["event"] for e in events(log)] == ["wait"]
    finally:
        stop(server)
