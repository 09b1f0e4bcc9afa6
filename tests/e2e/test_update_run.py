"""Whole update runs through the real binary: confirmation, download,
saving, program file replacement, report and clean-up."""

import os
import re

import pytest

from conftest import FAILPOINTS_BUILT
from updatekit import (NEWER, TARGET_TIME, UpdateServer, damage_stored_data,
                       install, make_zip, set_mtime)
from vxrun import (ENTER_MARK, TIMESTAMP, banner_lines, directory_listing,
                   match_log, run_updater)

pytestmark = pytest.mark.skipif(not FAILPOINTS_BUILT, reason="needs the test build")

BACKUP = "VXMain_20240105_134507.exe"
CONFIRMATION = {
    1: " Ein Update kann nur durchgeführt werden,",
    2: " wenn Valdorinex auf keinem PC mehr läuft.",
    4: " Drücken Sie Return, wenn Sie sicher sind,",
    5: " dass alle Valdorinex beendet wurden.",
    7: " Beenden Sie auch unbedingt den Valdorinex",
    8: " auf Ihrem eigenen Rechner !          " + ENTER_MARK,
}


@pytest.fixture
def server(tmp_path, server_cert, test_ca):
    s = UpdateServer(tmp_path / "server", server_cert, test_ca)
    s.nginx.start()
    yield s
    s.nginx.stop()


@pytest.fixture
def setup(install_dir, server):
    """An installation with VXMain.exe and a trust store."""
    server.trust(install_dir)
    install(install_dir, {})
    return install_dir


def update(install_dir, server, args=(), keys="", env=None, cwd=None):
    return run_updater(install_dir, args, keys=keys, cwd=cwd,
                       env={**server.env, **(env or {})})


def files(install_dir):
    listing = directory_listing(install_dir)
    listing.pop("updater")
    listing.pop("cacert.pem", None)
    return listing


def rows(screen, first, last):
    return {r: screen["rows"][r].rstrip(" ") for r in range(first, last + 1)}


# --- success -----------------------------------------------------------------

def test_interactive_update_lands_whole(setup, server, tmp_path):
    install(setup, {"VXData.dll": b"old data", "VXData.dll.old": b"older data",
                    "vxout.cmd": b"@echo off"})
    server.publish("VXMain.zip", make_zip([("VXData.dll", b"new data"),
                                           ("VXMain.exe", b"new main program")]))
    (tmp_path / "Updater.log").write_bytes(b"earlier run log")
    # A letter and a mouse click are ignored; Enter confirms; a key ends the banner.
    run = update(setup, server, keys="65,mouse,close,13,32", cwd=tmp_path)
    assert run.returncode == 0
    assert len(run.waits) == 3
    first = run.waits[0]
    assert {r: first["rows"][r].rstrip(" ") for r in CONFIRMATION} == CONFIRMATION
    assert all(first["attrs"][r][2:2 * len(t)] == "0F" * (len(t) - 1) for r, t in CONFIRMATION.items())
    assert first["rows"][3].strip() == "" and first["rows"][6].strip() == ""

    final_banner = run.waits[2]
    assert banner_lines(final_banner) == ["Programmupdate war erfolgreich.  " + ENTER_MARK]
    assert rows(final_banner, 1, 8) == {
        1: " Suche nach Update ...",
        2: " Update wird geladen ...",
        3: " Bitte etwas Geduld !",
        4: " Update wird gespeichert ...",
        5: " Update wurde gespeichert.",
        6: " Update wird entpackt ...",
        7: " Update wurde entpackt.",
        8: " Update wird durchgeführt ...",
    }
    assert final_banner["attrs"][3][2:4] == "07"  # "Bitte etwas Geduld !" in W/N
    assert run.final["rows"][24] == " " * 48

    assert files(setup) == {
        "VXMain.exe": b"new main program",
        BACKUP: b"old main program",
        "VXData.dll": b"new data",
        "VXData.dll.old": b"old data",
    }
    assert (tmp_path / "Updater.log").read_bytes() == b"earlier run log"
    assert server.requested() == ["/Update/Valdorinex/VXMain.zip"]


def test_unattended_update_reports_in_the_run_log(setup, server, tmp_path):
    server.publish("VXMain.zip", make_zip([("VXMain.exe", b"new")]))
    (tmp_path / "Updater.log").write_bytes(b"earlier run log")
    run = update(setup, server, ["//auto"], cwd=tmp_path)
    assert run.returncode == 0 and run.waits == []
    assert match_log(TIMESTAMP + b" Programmupdate war erfolgreich\\.",
                     (tmp_path / "Updater.log").read_bytes())
    assert rows(run.final, 6, 8)[8] == " Update wird durchgeführt ..."
    assert files(setup) == {"VXMain.exe": b"new", BACKUP: b"old main program"}


def test_esc_ends_without_touching_anything(setup, server, tmp_path):
    install(setup, {"vxout.cmd": b"x", "VXMain.zip": b"stale"})
    (tmp_path / "Updater.log").write_bytes(b"keep")
    server.publish("VXMain.zip", make_zip([("VXMain.exe", b"new")]))
    before = files(setup)
    run = update(setup, server, keys="65,27", cwd=tmp_path)
    assert [e["event"] for e in run.events] == ["wait", "key", "wait", "key", "exit"]
    assert files(setup) == before
    assert (tmp_path / "Updater.log").read_bytes() == b"keep"
    assert server.requested() == []


# --- the version check and the archive -----------------------------------------

@pytest.mark.parametrize("entry_time, lands", [
    ((2024, 1, 5, 13, 45, 6), False),   # the same second as the target: not newer
    ((2024, 1, 5, 13, 45, 8), True),    # one (stored) second later
    ((2023, 12, 31, 23, 59, 58), False),
])
def test_version_check_compares_the_first_entry(setup, server, tmp_path, entry_time, lands):
    set_mtime(setup / "VXMain.exe", TARGET_TIME.replace(second=6, microsecond=0))
    server.publish("VXMain.zip", make_zip([("VXMain.exe", b"new", entry_time)]))
    update(setup, server, ["//AUTO"], cwd=tmp_path)
    log = (tmp_path / "Updater.log").read_bytes()
    if lands:
        assert files(setup)["VXMain.exe"] == b"new"
    else:
        assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\r"
                         b"Heruntergeladene Datei enth\x84lt\rkeine neuere Version\\.", log), log
        assert files(setup) == {"VXMain.exe": b"old main program"}


def test_an_older_first_entry_decides_even_before_a_newer_program(setup, server, tmp_path):
    server.publish("VXMain.zip", make_zip([("readme.txt", b"aux", (2020, 1, 1, 0, 0, 0)),
                                           ("VXMain.exe", b"new")]))
    run = update(setup, server, keys="13,13")
    assert banner_lines(run.waits[-1]) == [
        "Programmupdate ist nicht erfolgreich:", "Heruntergeladene Datei enthält",
        "keine neuere Version.  " + ENTER_MARK]
    assert files(setup) == {"VXMain.exe": b"old main program"}


@pytest.mark.parametrize("body", [b"this is not a zip archive", b"PK\x05\x06" + b"\0" * 18, b""])
def test_unusable_archive_is_corrupt_before_the_target_is_touched(setup, server, tmp_path, body):
    server.publish("VXMain.zip", body)
    update(setup, server, ["//AUTO"], cwd=tmp_path)
    assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\r"
                     b"Heruntergeladene Daten sind korrupt\\.",
                     (tmp_path / "Updater.log").read_bytes())
    assert files(setup) == {"VXMain.exe": b"old main program"}


# --- the backup rename ------------------------------------------------------------

def test_program_still_running_interactive_six_banners_then_in_use_1(setup, server):
    server.publish("VXMain.zip", make_zip([("VXMain.exe", b"new")]))
    run = update(setup, server, keys="13," + ",".join(["32"] * 7),
                 env={"VX_FAILPOINTS": "rename:VXMain.exe=*"})
    banners = [banner_lines(w) for w in run.waits[1:]]
    assert banners[:6] == [["Programmupdate ist nicht möglich,",
                            "solange das Programm noch läuft !  " + ENTER_MARK]] * 6
    assert banners[6] == ["Programmupdate ist nicht erfolgreich:",
                          "Heruntergeladene Daten konnten", "nicht entpackt werden, da die",
                          ".exe noch in Benutzung ist (1).  " + ENTER_MARK]
    assert len(banners) == 7
    assert files(setup) == {"VXMain.exe": b"old main program"}


def test_program_still_running_unattended_sleeps_six_times(setup, server, tmp_path):
    server.publish("VXMain.zip", make_zip([("VXMain.exe", b"new")]))
    run = update(setup, server, ["//AUTO"], cwd=tmp_path,
                 env={"VX_FAILPOINTS": "rename:VXMain.exe=*"})
    assert run.of("sleep") == [{"event": "sleep", "seconds": 3}] * 6
    assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\rHeruntergeladene Daten "
                     b"konnten\rnicht entpackt werden, da die\r\\.exe noch in Benutzung ist \\(1\\)\\.",
                     (tmp_path / "Updater.log").read_bytes())


def test_backup_names_count_the_attempts(setup, server, tmp_path):
    install(setup, {"VXMain_20240105_134507_(2).exe": b"an earlier backup"})
    server.publish("VXMain.zip", make_zip([("VXMain.exe", b"new")]))
    run = update(setup, server, ["//AUTO"], cwd=tmp_path,
                 env={"VX_FAILPOINTS": "rename:VXMain.exe=2"})
    assert len(run.of("sleep")) == 2
    # The third attempt's name was taken: that file made way for the backup.
    assert files(setup) == {"VXMain.exe": b"new",
                            "VXMain_20240105_134507_(2).exe": b"old main program"}


# --- the in-use checks and their mends ----------------------------------------------

def test_in_use_2_puts_the_backup_back(setup, server, tmp_path):
    # ":VXTool.exe" joins to VXTool.exe as the target, while the plain
    # concatenation names a file of its own that the check must delete.
    install(setup, {":VXTool.exe": b"named by the argument"}, target="VXTool.exe")
    server.publish("VXMain64.zip", make_zip([("VXTool.exe", b"new")]))
    run = update(setup, server, [":VXTool.exe", "//AUTO"], cwd=tmp_path,
                 env={"VX_FAILPOINTS": "delete::VXTool.exe=*"})
    assert run.returncode == 0
    assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\rHeruntergeladene Daten "
                     b"konnten\rnicht entpackt werden, da die\r:VXTool\\.exe noch in Benutzung "
                     b"ist \\(2\\)\\.", (tmp_path / "Updater.log").read_bytes())
    assert files(setup) == {"VXMain.exe": b"old main program",
                            ":VXTool.exe": b"named by the argument",
                            "VXTool.exe": b"old main program"}
    assert not (tmp_path / "VXMain64.zip").exists()


def test_in_use_3_puts_the_backup_back(setup, server, tmp_path):
    install(setup, {"VXMain64.exe": b"running 64-bit program"})
    server.publish("VXMain.zip", make_zip([("VXMain64.exe", b"new 64")]))
    run = update(setup, server, keys="13,13", env={"VX_FAILPOINTS": "delete:VXMain64.exe=*"})
    assert banner_lines(run.waits[-1])[-1] == "VXMain64.exe noch in Benutzung ist (3).  " + ENTER_MARK
    assert files(setup) == {"VXMain.exe": b"old main program",
                            "VXMain64.exe": b"running 64-bit program"}


def test_backup_that_cannot_be_put_back_is_named(setup, server, tmp_path):
    install(setup, {"VXMain64.exe": b"running"})
    server.publish("VXMain.zip", make_zip([("VXMain64.exe", b"new 64")]))
    update(setup, server, ["//AUTO"], cwd=tmp_path,
           env={"VX_FAILPOINTS": "delete:VXMain64.exe=*;rename:VXMain_*=*"})
    assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\r"
                     b"Die bisherige Version konnte nicht\rwiederhergestellt werden\\. Sie liegt "
                     b"unter\r" + BACKUP.encode().replace(b".", b"\\."),
                     (tmp_path / "Updater.log").read_bytes())
    assert files(setup) == {BACKUP: b"old main program", "VXMain64.exe": b"running"}


# --- extraction, restore and the main program entry ----------------------------------

def test_failed_extraction_restores_the_previous_version(setup, server, tmp_path):
    install(setup, {"a.dll": b"old a", "b.dll": b"old b", "c.dll": b"old c"})
    archive = make_zip([("a.dll", b"new a"), ("b.dll", b"BROKEN-new b"), ("c.dll", b"new c")],
                       method=0)
    server.publish("VXMain.zip", damage_stored_data(archive, b"BROKEN"))
    run = update(setup, server, keys="13,13", cwd=tmp_path)
    screen = run.waits[-1]
    assert rows(screen, 6, 9) == {6: " Update wird entpackt ...",
                                  7: " Update wurde nicht entpackt.",
                                  8: " Update wird gelöscht.",
                                  9: " Update wurde gelöscht."}
    assert screen["attrs"][7][:62] == "07" + "0C" * 30
    assert banner_lines(screen) == ["Programmupdate ist nicht erfolgreich:",
                                    # cut at the screen's edge
                                    "Die bisherige Version wurde wiederhergestellt."]
    # c.dll, the last entry's earlier file, gave way to the in-use check and
    # is not extracted after the failure.
    assert files(setup) == {"VXMain.exe": b"old main program",
                            "a.dll": b"new a", "a.dll.old": b"old a",
                            "b.dll.old": b"old b"}


def test_disk_full_while_extracting_restores(setup, server, tmp_path):
    install(setup, {"VXData.dll": b"old data"})
    server.publish("VXMain.zip", make_zip([("VXMain.exe", b"new"), ("VXData.dll", b"new data")]))
    update(setup, server, ["//AUTO"], cwd=tmp_path, env={"VX_FAILPOINTS": "write:VXData.dll=*"})
    assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\r"
                     b"Die bisherige Version wurde wiederhergestellt\\.",
                     (tmp_path / "Updater.log").read_bytes())
    # The previous VXData.dll, the last entry's file, was deleted by the
    # in-use check; the new VXMain.exe and the failed VXData.dll by the
    # restore.
    assert files(setup) == {"VXMain.exe": b"old main program"}


@pytest.mark.parametrize("entries, expected", [
    # Only vxmain64.exe: the installed VXMain64.exe gives way, VXMain.exe is its copy.
    ([("vxmain64.exe", b"new 64")],
     {"vxmain64.exe": b"new 64", "VXMain.exe": b"new 64"}),
    # The last entry is no main program name: the first vxmain64.exe is.
    ([("vxmain64.exe", b"new 64"), ("tools.dll", b"tools")],
     {"vxmain64.exe": b"new 64", "tools.dll": b"tools", "VXMain.exe": b"new 64"}),
    # Failing that, the first vxmain.exe.
    ([("VXMAIN.EXE", b"new upper"), ("tools.dll", b"tools")],
     {"VXMAIN.EXE": b"new upper", "tools.dll": b"tools", "VXMain.exe": b"new upper"}),
    # "main.exe" counts as a main program name (a substring of the list).
    ([("vxmain64.exe", b"new 64"), ("main.exe", b"main")],
     {"vxmain64.exe": b"new 64", "main.exe": b"main", "VXMain.exe": b"main"}),
    # Named like the target itself: extracted in place, no copy.
    ([("tools.dll", b"tools"), ("VXMain.exe", b"new")],
     {"tools.dll": b"tools", "VXMain.exe": b"new"}),
])
def test_main_program_entry(setup, server, tmp_path, entries, expected):
    server.publish("VXMain.zip", make_zip(entries))
    update(setup, server, ["//AUTO"], cwd=tmp_path)
    assert match_log(TIMESTAMP + b" Programmupdate war erfolgreich\\.",
                     (tmp_path / "Updater.log").read_bytes())
    assert files(setup) == {**expected, BACKUP: b"old main program"}


def test_vxmain64_target_with_its_own_entry(install_dir, server, tmp_path):
    server.trust(install_dir)
    install(install_dir, {}, target="VXMain64.exe")
    server.publish("VXMain64.zip", make_zip([("VXMain64.exe", b"new 64")]))
    update(install_dir, server, ["VXMain64.exe", "//AUTO"], cwd=tmp_path)
    assert files(install_dir) == {"VXMain64.exe": b"new 64",
                                  "VXMain64_20240105_134507.exe": b"old main program"}
    assert server.requested() == ["/Update/Valdorinex/VXMain64.zip"]


def test_main_entry_missing_after_extraction_restores(setup, server, tmp_path):
    # bin/ does not exist: the last entry, taken as the main program since no
    # entry is called vxmain, is skipped, so its file is missing.
    server.publish("VXMain.zip", make_zip([("readme.txt", b"r"), ("bin/tool.dll", b"t")]))
    update(setup, server, ["//AUTO"], cwd=tmp_path)
    assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\r"
                     b"Die bisherige Version wurde wiederhergestellt\\.",
                     (tmp_path / "Updater.log").read_bytes())
    assert files(setup) == {"VXMain.exe": b"old main program", "readme.txt": b"r"}


def test_entries_in_existing_folders_are_written(setup, server, tmp_path):
    (setup / "bin").mkdir()
    (setup / "bin" / "tool.dll").write_bytes(b"old tool")
    server.publish("VXMain.zip", make_zip([("bin/tool.dll", b"new tool"), ("VXMain.exe", b"new")]))
    update(setup, server, ["//AUTO"], cwd=tmp_path)
    assert (setup / "bin" / "tool.dll").read_bytes() == b"new tool"
    assert (setup / "bin" / "tool.dll.old").read_bytes() == b"old tool"


@pytest.mark.parametrize("name", ["../VXMain.exe", "/tmp/VXMain.exe", "C:VXMain.exe",
                                  "a/../../VXMain.exe"])
def test_refused_main_entry_is_never_touched_and_restores(setup, server, tmp_path, name):
    outside = setup.parent / "VXMain.exe"
    outside.write_bytes(b"outside the installation")
    server.publish("VXMain.zip", make_zip([("readme.txt", b"r"), (name, b"evil")]))
    update(setup, server, ["//AUTO"], cwd=tmp_path)
    assert outside.read_bytes() == b"outside the installation"
    assert not (outside.parent / "VXMain.exe.old").exists()
    assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\r"
                     b"Die bisherige Version wurde wiederhergestellt\\.",
                     (tmp_path / "Updater.log").read_bytes())
    assert files(setup) == {"VXMain.exe": b"old main program", "readme.txt": b"r"}


# --- download failures, saving, clean-up -----------------------------------------------

def test_missing_archive_interactive_banner(setup, server):
    run = update(setup, server, keys="13,13")
    lines = banner_lines(run.waits[-1])
    assert lines[0] == "Programmupdate ist nicht erfolgreich:"
    assert lines[1] == "Unerwartete Antwort (22)"
    assert lines[-1] == "beim Download.  " + ENTER_MARK and len(lines) == 4
    # The transfer was made: its trace stays in the run log, in both modes.
    left = files(setup)
    assert re.match(TIMESTAMP + b" Updater start:\r\n", left.pop("Updater.log"))
    assert left == {"VXMain.exe": b"old main program"}


def test_missing_archive_unattended_log_holds_only_the_failure(setup, server, tmp_path):
    update(setup, server, ["//AUTO"], cwd=tmp_path)
    log = (tmp_path / "Updater.log").read_bytes()
    assert re.fullmatch(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\r"
                        b"Unerwartete Antwort \\(22\\)\r[^\r]+\rbeim Download\\.", log), log


def test_redirect_reports_nothing_and_keeps_the_trace(setup, server, tmp_path):
    server.nginx.stop()
    server.nginx.extra_config = "location = /Update/Valdorinex/VXMain.zip { return 301 /x.zip; }"
    server.nginx.start()
    run = update(setup, server, keys="13", cwd=tmp_path)
    assert len(run.waits) == 1 and run.final is not None
    log = (tmp_path / "Updater.log").read_bytes()
    assert log.endswith(b"Responsecode: 301\r\n")
    assert files(setup) == {"VXMain.exe": b"old main program"}


def test_saving_failure(setup, server, tmp_path):
    server.publish("VXMain.zip", make_zip([("VXMain.exe", b"new")]))
    update(setup, server, ["//AUTO"], cwd=tmp_path, env={"VX_FAILPOINTS": "create:VXMain.zip=*"})
    assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\r"
                     b"Download konnte nicht gespeichert werden\\.",
                     (tmp_path / "Updater.log").read_bytes())
    assert files(setup) == {"VXMain.exe": b"old main program"}


def test_bare_archive_name_lies_in_the_current_directory(install_dir, server, tmp_path):
    server.trust(install_dir)
    install(install_dir, {"vxout.cmd": b"x"}, target="VXClient64.exe")
    cwd = tmp_path / "cwd"
    cwd.mkdir()
    (cwd / "vxout.cmd").write_bytes(b"not ours")
    server.publish("VXMain64.zip", make_zip([("VXClient64.exe", b"new client")]))
    update(install_dir, server, ["VXClient64.exe", "//AUTO"], cwd=cwd)
    assert server.requested() == ["/Update/Valdorinex/VXMain64.zip"]
    assert files(install_dir) == {"VXClient64.exe": b"new client",
                                  "VXClient64_20240105_134507.exe": b"old main program"}
    assert sorted(os.listdir(cwd)) == ["Updater.log", "vxout.cmd"]  # archive gone


def test_cancel_key_at_the_final_banner_skips_the_clean_up(setup, server):
    install(setup, {"vxout.cmd": b"x"})
    archive = make_zip([("VXMain.exe", b"new")])
    server.publish("VXMain.zip", archive)
    run = update(setup, server, keys="13,altc")
    assert run.events[-1] == {"event": "cancel"}
    assert files(setup)["VXMain.zip"] == archive
    assert files(setup)["vxout.cmd"] == b"x"
    assert files(setup)["VXMain.exe"] == b"new"


# --- faults the run mends -------------------------------------------------------------

def test_failed_copy_to_the_target_restores(setup, server, tmp_path):
    install(setup, {"vxmain64.exe": b"old 64"})
    server.publish("VXMain.zip", make_zip([("vxmain64.exe", b"new 64")]))
    update(setup, server, ["//AUTO"], cwd=tmp_path, env={"VX_FAILPOINTS": "copy:vxmain64.exe=*"})
    assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\r"
                     b"Die bisherige Version wurde wiederhergestellt\\.",
                     (tmp_path / "Updater.log").read_bytes())
    # The earlier vxmain64.exe gave way to the in-use check; the new one is
    # taken back by the restore.
    assert files(setup) == {"VXMain.exe": b"old main program"}


def test_restore_blocked_by_an_undeletable_target_names_the_backup(setup, server, tmp_path):
    server.publish("VXMain.zip", make_zip([("VXMain.exe", b"new"), ("b.dll", b"b")]))
    update(setup, server, ["//AUTO"], cwd=tmp_path,
           env={"VX_FAILPOINTS": "write:b.dll=*;delete:VXMain.exe=*"})
    assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\r"
                     b"Die bisherige Version konnte nicht\rwiederhergestellt werden\\. Sie liegt "
                     b"unter\r" + BACKUP.encode().replace(b".", b"\\."),
                     (tmp_path / "Updater.log").read_bytes())
    assert files(setup) == {"VXMain.exe": b"new", BACKUP: b"old main program"}


def test_entry_named_like_the_archive_moves_it_away(setup, server, tmp_path):
    # The entry's old copy is the saved archive itself: the extraction that
    # follows finds no archive, and the previous version comes back.
    archive = make_zip([("VXMain.zip", b"inner"), ("VXMain.exe", b"new")])
    server.publish("VXMain.zip", archive)
    update(setup, server, ["//AUTO"], cwd=tmp_path)
    assert match_log(TIMESTAMP + b" Programmupdate ist nicht erfolgreich:\r"
                     b"Die bisherige Version wurde wiederhergestellt\\.",
                     (tmp_path / "Updater.log").read_bytes())
    assert files(setup) == {"VXMain.exe": b"old main program", "VXMain.zip.old": archive}


# --- start-up through the real binary -------------------------------------------------

@pytest.mark.parametrize("args, installed, requested", [
    ([], "VXMain.exe", "VXMain.zip"),
    (["Client"], "VXClient64.exe", "VXClient64.zip"),
    (["myclient.cfg"], "VXClient64.exe", "VXClient64.zip"),
    (["SERVER"], "VXServer64.exe", "VXServer64.zip"),
    (["serverclient"], "VXClient64.exe", "VXClient64.zip"),
    (["vxmain64.exe"], "vxmain64.exe", "vxmain64.zip"),
    (["VXServer64.exe"], "VXServer64.exe", "VXMain64.zip"),  # bare name, current dir
])
def test_target_detection(install_dir, server, tmp_path, args, installed, requested):
    server.trust(install_dir)
    install(install_dir, {}, target=installed)
    stem = installed.rsplit(".", 1)[0]
    server.publish(requested, make_zip([(installed, b"new")]))
    update(install_dir, server, [*args, "//AUTO"], cwd=tmp_path)
    assert server.requested() == ["/Update/Valdorinex/" + requested]
    assert files(install_dir) == {installed: b"new",
                                  f"{stem}_20240105_134507.exe": b"old main program"}
    # The archive, wherever it lay, is gone again.
    assert sorted(os.listdir(tmp_path)) == ["Updater.log", "install", "server", "transcript.jsonl"]


@pytest.mark.parametrize("args, unattended", [
    (["//auto"], True), (["//Auto"], True), (["//AUTOMATIC"], True),
    (["AUTO", "//aUtO"], True), (["//AUT"], False), (["AUTO"], False), (["/AUTO"], False),
])
def test_auto_switch(setup, server, tmp_path, args, unattended):
    server.publish("VXMain.zip", make_zip([("VXMain.exe", b"new")]))
    run = update(setup, server, args, keys="13,13", cwd=tmp_path)
    assert files(setup)["VXMain.exe"] == b"new"
    if unattended:
        assert run.waits == []
        assert match_log(TIMESTAMP + b" Programmupdate war erfolgreich\\.",
                         (tmp_path / "Updater.log").read_bytes())
    else:
        assert len(run.waits) == 2  # confirmation and the final banner
        assert not (tmp_path / "Updater.log").exists()
