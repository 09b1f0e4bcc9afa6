"""Running the updater under test and reading what it leaves behind."""

import json
import os
import re
import subprocess

from conftest import UPDATER  # noqa: F401  (re-exported for tests)

ENTER_MARK = "[\u25c4\u2518]"
TIMESTAMP = rb"\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d\d\d"


class Run:
    """One finished run: exit status, output streams, transcript events."""

    def __init__(self, proc, events):
        self.returncode = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self.events = events

    def of(self, kind):
        return [e for e in self.events if e["event"] == kind]

    @property
    def waits(self):
        return self.of("wait")

    @property
    def final(self):
        """The screen at the normal end of the run, or None."""
        ends = self.of("exit")
        return ends[-1] if ends else None


def run_updater(install_dir, args=(), keys="", cwd=None, env=None, timeout=120):
    """Runs the updater copied into `install_dir` with the headless screen."""
    transcript = install_dir.parent / "transcript.jsonl"
    if transcript.exists():
        transcript.unlink()
    full_env = {k: v for k, v in os.environ.items() if not k.startswith("VX_")}
    full_env.update({
        "VX_SCREEN": "headless",
        "VX_KEYS": keys,
        "VX_SCREEN_LOG": str(transcript),
        "VX_FAST_SLEEP": "1",
        "ASAN_OPTIONS": "detect_leaks=1",
    })
    full_env.update(env or {})
    proc = subprocess.run([str(install_dir / "updater"), *args],
                          cwd=str(cwd or install_dir), env=full_env,
                          capture_output=True, timeout=timeout)
    events = []
    if transcript.exists():
        events = [json.loads(line) for line in transcript.read_text("utf-8").splitlines()]
    return Run(proc, events)


def banner_rows(screen_event):
    """The white-on-red rows of a screen, top to bottom, as (row, text)."""
    rows = []
    for index, (text, attrs) in enumerate(zip(screen_event["rows"], screen_event["attrs"])):
        if attrs == "4F" * 48:
            rows.append((index, text))
    return rows


def banner_lines(screen_event):
    """The banner's lines without the leading blank and the padding."""
    return [text[1:].rstrip(" ") for _, text in banner_rows(screen_event)]


def directory_listing(directory):
    """{name: bytes} of the regular files of a directory (no subfolders)."""
    out = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                out[name] = f.read()
    return out


def match_log(pattern, data):
    """Full match of the run log against a bytes regex with TIMESTAMP."""
    return re.fullmatch(pattern, data, re.DOTALL) is not None
