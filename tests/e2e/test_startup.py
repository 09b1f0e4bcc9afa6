"""Start-up of the real binary: settings, the not-installed exit."""

import os
import subprocess

import pytest

from vxrun import ENTER_MARK, TIMESTAMP, banner_rows, directory_listing, match_log, run_updater


def test_not_installed_unattended_writes_exactly_the_run_log(install_dir, tmp_path):
    cwd = tmp_path / "elsewhere"
    cwd.mkdir()
    (cwd / "Updater.log").write_bytes(b"an older and longer run log text")
    run = run_updater(install_dir, ["//AUTO"], cwd=cwd)
    assert run.returncode == 0
    log = (cwd / "Updater.log").read_bytes()
    expected = (TIMESTAMP + b" Im aktuellen Verzeichnis\r" + os.fsencode(install_dir) +
                b"/\rist kein Valdorinex installiert")
    assert match_log(expected, log), log
    assert run.waits == []  # no key wait in unattended mode
    assert set(directory_listing(install_dir)) == {"updater"}


def test_not_installed_interactive_shows_the_banner_until_a_key(install_dir, tmp_path):
    run = run_updater(install_dir, [], keys="65")
    assert run.returncode == 0
    assert len(run.waits) == 1
    rows = banner_rows(run.waits[0])
    directory = str(install_dir) + "/"
    assert rows == [
        (22, " Im aktuellen Verzeichnis".ljust(48)),
        (23, (" " + directory).ljust(48)[:48]),
        (24, (" ist kein Valdorinex installiert  " + ENTER_MARK).ljust(48)),
    ]
    assert run.of("key") == [{"event": "key", "code": 65}]
    final = run.final
    assert final["title"] == "Valdorinex Updater v1.5"
    for row in (22, 23, 24):
        assert final["rows"][row] == " " * 48
        assert final["attrs"][row] == "00" * 48
    assert not (install_dir / "Updater.log").exists()


def test_not_installed_interactive_cancel_key_ends_at_once(install_dir):
    run = run_updater(install_dir, [], keys="altc")
    assert run.returncode == 0
    assert [e["event"] for e in run.events] == ["wait", "cancel"]


@pytest.mark.parametrize("env, word", [
    ({"VX_SCREEN": "desktop"}, b"VX_SCREEN"),
    ({"VX_KEYS": "13,enter"}, b"VX_KEYS"),
    ({"VX_FAILPOINTS": "rename:x"}, b"VX_FAILPOINTS"),
])
def test_malformed_settings_stop_before_any_file_is_touched(install_dir, env, word):
    (install_dir / "VXMain.exe").write_bytes(b"old")
    run = run_updater(install_dir, ["//AUTO"], env=env)
    assert run.returncode == 2
    lines = run.stderr.splitlines()
    assert len(lines) == 1 and word in lines[0]
    assert directory_listing(install_dir) == {"updater": (install_dir / "updater").read_bytes(),
                                              "VXMain.exe": b"old"}
