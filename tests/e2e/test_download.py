"""End-to-end tests of the download stage against HTTPS servers on loopback.

download_probe runs the stage alone, as the update run calls it; the servers
and the test CA come from servers.py. Each scripted case declares the raw
reply of the server beside what the stage must make of it.
"""

from __future__ import annotations

import dataclasses
import datetime
import json
import os
import pathlib
import re
import shutil
import subprocess

import pytest

from servers import Reply, chunked, http_reply

BUILD_DIR = pathlib.Path(os.environ.get("VX_BUILD_DIR", "../../build-test"))
PROBE = BUILD_DIR / "tests" / "tools" / "download_probe"
ARCHIVE_PATH = "C:\\Programme\\Valdorinex\\VXMain.zip"
REQUEST_PATH = "/Update/Valdorinex/VXMain.zip"
START_LINE = re.compile(rb"(\d\d\.\d\d\.\d\d) \d\d:\d\d:\d\d\.\d{3} Updater start:\r\n")
OLD_LOG = b"an earlier run log\r\n" * 200
# Settings of the environment that would steer libcurl or OpenSSL elsewhere.
STEERING = ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
            "no_proxy", "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR",
            "CURL_CA_BUNDLE", "CURL_SSL_BACKEND")


def libcurl_user_agent() -> str:
    version = subprocess.run(["pkg-config", "--modversion", "libcurl"],
                             capture_output=True, text=True, check=True).stdout.strip()
    return "libcurl/" + version


def failed(code: int, text: str) -> bytes:
    return b"Unerwartete Antwort (%d)\r%s\rbeim Download." % (code, text.encode())


def probe_environment() -> dict:
    """The environment without settings that would steer libcurl or OpenSSL."""
    return {k: v for k, v in os.environ.items() if k not in STEERING}


@dataclasses.dataclass
class Outcome:
    success: bool
    size: int
    message: bytes
    archive: bytes | None  # None: the probe wrote no archive
    log: bytes | None      # None: Updater.log is missing
    screen: dict           # the last screen transcript event


def download(host: str, work: pathlib.Path, program_dir: pathlib.Path,
             archive_path: str = ARCHIVE_PATH, env: dict | None = None,
             old_log: bytes | None = OLD_LOG, wrapper: list[str] = ()) -> Outcome:
    """Runs the download stage in `work` (its current directory), the probe
    started through `wrapper` when one is given."""
    work.mkdir(parents=True, exist_ok=True)
    log = work / "Updater.log"
    if old_log is not None:
        log.write_bytes(old_log)
    out = work / "archive.out"
    screen_log = work / "screen.jsonl"
    full_env = probe_environment()
    full_env.update(VX_UPDATE_HOST=host, VX_SCREEN_LOG=str(screen_log), **(env or {}))
    result = subprocess.run([*wrapper, str(PROBE), archive_path, f"{program_dir}/", str(out)],
                            cwd=work, env=full_env, capture_output=True, timeout=120)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    fields = dict(line.split("=", 1) for line in result.stdout.decode().splitlines())
    log_bytes = log.read_bytes() if log.exists() else None
    return Outcome(success=fields["success"] == "1", size=int(fields["size"]),
                   message=bytes.fromhex(fields["message"]),
                   archive=out.read_bytes() if out.exists() else None,
                   log=None if log_bytes == old_log else log_bytes,
                   screen=json.loads(screen_log.read_text().splitlines()[-1]))


def check_log_structure(log: bytes) -> None:
    """The run-log text: the start line with today's date, then lines that
    all end in CR LF."""
    before = datetime.date.today()
    match = START_LINE.match(log)
    assert match, log[:80]
    assert match.group(1).decode() in {d.strftime("%d.%m.%y") for d in
                                       (before, datetime.date.today())}
    assert log.endswith(b"\r\n")
    assert re.search(rb"\r(?!\n)|(?<!\r)\n", log) is None, "a line end other than CR LF"
    # The request header block, with its inner line ends.
    assert b"\r\nGET " + REQUEST_PATH.encode() in log


@pytest.fixture
def program_dir(tmp_path, test_ca):
    """A program directory whose cacert.pem trusts the test CA."""
    directory = tmp_path / "program"
    directory.mkdir()
    test_ca.install(directory)
    return directory


def sample_archive() -> bytes:
    """Bytes that a text conversion or a NUL-terminated copy would spoil."""
    return bytes(range(256)) * 700 + b"\0\r\n\r\n\x1a" + os.urandom(123_457)


# --- nginx: the success path -------------------------------------------------

@pytest.mark.parametrize("http2, protocol, status_line", [
    (True, "HTTP/2.0", b"\r\nHTTP/2 301 \r\n"),
    (False, "HTTP/1.1", b"\r\nHTTP/1.1 301 Moved Permanently\r\n"),
], ids=["http2", "http1.1"])
def test_download_from_nginx(tmp_path, program_dir, nginx_server, http2, protocol,
                             status_line):
    archive = sample_archive()
    folder = tmp_path / "www" / "Update" / "Valdorinex"
    folder.mkdir(parents=True)
    (folder / "VXMain.zip").write_bytes(archive)
    server = nginx_server(tmp_path / "www", http2=http2, extra_config=(
        "location = /Update/Valdorinex/Moved.zip { return 301 /elsewhere.zip; }"))

    got = download(server.host, tmp_path / "ok", program_dir)
    assert (got.success, got.message) == (True, b"")
    assert got.archive == archive
    assert got.log is None  # the earlier run log stays as it was

    # The status rows, shown before the transfer.
    rows, attrs = got.screen["rows"], got.screen["attrs"]
    assert rows[2] == " Update wird geladen ...       " + " " * 17
    assert rows[3] == " Bitte etwas Geduld !" + " " * 27
    assert attrs[2][2:62] == "0F" * 30
    assert attrs[3][2:42] == "07" * 20

    # A redirect is not followed; its trace shows the protocol in use.
    moved = download(server.host, tmp_path / "moved", program_dir,
                     archive_path="C:\\VX\\Moved.zip")
    assert (moved.success, moved.message) == (False, b"")
    assert status_line in moved.log
    assert re.search(rb"\r\nLaengeninfo aus Header - es wurden %d Zeichen geladen\.\r\n"
                     rb"Responsecode: 301\r\n\Z" % moved.size, moved.log)

    assert [(r.uri, r.protocol, r.user_agent) for r in server.requests()] == [
        (REQUEST_PATH, protocol, libcurl_user_agent()),
        ("/Update/Valdorinex/Moved.zip", protocol, libcurl_user_agent()),
    ]


# --- scripted replies --------------------------------------------------------

@dataclasses.dataclass
class Case:
    reply: Reply | bytes
    success: bool
    message: bytes | re.Pattern = b""
    log_end: bytes | None = None  # None: no run log; b"": trace only
    archive: bytes | None = None  # checked when the download succeeds


NOT_FOUND = http_reply("HTTP/1.1 404 Not Found", [("Content-Length", "9")], b"not found")
CASES = {
    # Failed transfers: the log holds the start line and the trace only.
    "404": Case(NOT_FOUND, False, failed(22, "HTTP response code said error"), b""),
    "500": Case(http_reply("HTTP/1.1 500 Internal Server Error", [("Content-Length", "4")],
                           b"oops"),
                False, failed(22, "HTTP response code said error"), b""),
    "body shorter than content-length, then closed": Case(
        http_reply("HTTP/1.1 200 OK", [("Content-Length", "100")], b"x" * 40),
        False, failed(18, "Transferred a partial file"), b""),
    "connection cut in the body": Case(
        Reply(http_reply("HTTP/1.1 200 OK", [("Content-Length", "100000")], b"x" * 5000),
              cut=True),
        False, re.compile(rb"Unerwartete Antwort \((18|56)\)\r[^\r]+\rbeim Download\."), b""),
    # Statuses other than 200: no message, the log ends with the response line.
    "301": Case(http_reply("HTTP/1.1 301 Moved Permanently",
                           [("Location", "/x.zip"), ("Content-Length", "5")], b"moved"),
                False, b"", b"\r\nLaengeninfo aus Header - es wurden 5 Zeichen geladen.\r\n"
                            b"Responsecode: 301\r\n"),
    "302": Case(http_reply("HTTP/1.1 302 Found",
                           [("Location", "/x.zip"), ("Content-Length", "0")]),
                False, b"", b"Laengeninfo aus Download - es wurden 0 Zeichen geladen.\r\n"
                            b"Responsecode: 302\r\n"),
    "204": Case(http_reply("HTTP/1.1 204 No Content"), False, b"",
                b"Laengeninfo aus Download - es wurden 0 Zeichen geladen.\r\n"
                b"Responsecode: 204\r\n"),
    "206": Case(http_reply("HTTP/1.1 206 Partial Content",
                           [("Content-Range", "bytes 0-3/10"), ("Content-Length", "4")],
                           b"PK\x03\x04"),
                False, b"", b"Laengeninfo aus Header - es wurden 4 Zeichen geladen.\r\n"
                            b"Responsecode: 206\r\n"),
    # libcurl reports success but the trace announces more than arrived:
    # libcurl skips the body of a 304, and the length of an interim response.
    "304 announcing a body": Case(
        http_reply("HTTP/1.1 304 Not Modified", [("Content-Length", "1234")]),
        False, b"Datei wurde nur teilweise geladen (0 von 1234 Bytes).",
        b"\r\nLaengeninfo aus Header - es wurden 1234 Zeichen geladen.\r\n"),
    "length from an interim response": Case(
        b"HTTP/1.1 100 Continue\r\nContent-Length: 50\r\n\r\n"
        + http_reply("HTTP/1.1 200 OK", [("Transfer-Encoding", "chunked")],
                     chunked(b"01234", b"56789")),
        False, b"Datei wurde nur teilweise geladen (10 von 50 Bytes).",
        b"\r\nLaengeninfo aus Header - es wurden 50 Zeichen geladen.\r\n"),
    "announced length too wide for the length line": Case(
        http_reply("HTTP/1.1 304 Not Modified", [("Content-Length", "1000000000")]),
        False, b"Datei wurde nur teilweise geladen (0 von 1000000000 Bytes).",
        b"\r\nLaengeninfo aus Header - es wurden ********* Zeichen geladen.\r\n"),
    # Lengths that the trace does not announce, or announces several times.
    "chunked 200": Case(
        http_reply("HTTP/1.1 200 OK", [("Transfer-Encoding", "chunked")],
                   chunked(b"PK\x03\x04\0\0", b"\r\n\0tail")),
        True, archive=b"PK\x03\x04\0\0\r\n\0tail"),
    "chunked 203 shows where the length came from": Case(
        http_reply("HTTP/1.1 203 Non-Authoritative Information",
                   [("Transfer-Encoding", "chunked")], chunked(b"0123456789")),
        False, b"", b"\r\nLaengeninfo aus Download - es wurden 10 Zeichen geladen.\r\n"
                    b"Responsecode: 203\r\n"),
    "empty 200": Case(http_reply("HTTP/1.1 200 OK", [("Content-Length", "0")]),
                      True, archive=b""),
    "several content-lengths in mixed case, the last counts": Case(
        http_reply("HTTP/1.1 200 OK", [("CONTENT-LENGTH", "999"), ("content-Length", "10")],
                   b"0123456789"),
        True, archive=b"0123456789"),
    "several content-lengths shown in the log": Case(
        http_reply("HTTP/1.1 206 Partial Content",
                   [("CONTENT-LENGTH", "999"), ("content-length", "10")], b"0123456789"),
        False, b"", b"\r\nLaengeninfo aus Header - es wurden 10 Zeichen geladen.\r\n"
                    b"Responsecode: 206\r\n"),
}


@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_reply(tmp_path, program_dir, scripted_server, case):
    server = scripted_server(case.reply)
    got = download(server.host, tmp_path / "work", program_dir)

    assert got.success == case.success
    if isinstance(case.message, re.Pattern):
        assert case.message.fullmatch(got.message), got.message
    else:
        assert got.message == case.message
    if case.success:
        assert got.archive == case.archive
    else:
        assert got.archive is None

    if case.log_end is None:
        assert got.log is None
        return
    assert got.log is not None, "Updater.log was not written"
    check_log_structure(got.log)
    assert got.log.endswith(case.log_end)
    if not got.success and got.message.startswith(b"Unerwartete"):
        assert b"Laengeninfo" not in got.log and b"Responsecode" not in got.log
    if got.message.startswith(b"Datei"):
        assert b"Responsecode" not in got.log
    # Each response header line of the reply stands in the trace as a line.
    reply = case.reply.data if isinstance(case.reply, Reply) else case.reply
    for block in reply.split(b"\r\n\r\n"):
        if block.startswith(b"HTTP/1.1 "):
            for line in block.split(b"\r\n"):
                assert b"\r\n" + line + b"\r\n" in got.log


# --- the request ---------------------------------------------------------------

@pytest.mark.parametrize("archive_path, name", [
    ("C:\\Programme\\Valdorinex\\VXMain.zip", "VXMain.zip"),
    ("/opt/valdorinex/VXMain.zip", "VXMain.zip"),
    ("D:VXMain.zip", "VXMain.zip"),
    ("VXMain.zip", "VXMain.zip"),
    ("C:\\a.b/c:d\\VX.Main.ZIP", "VX.Main.ZIP"),  # last separator of any kind
])
def test_request_that_reaches_the_server(tmp_path, program_dir, scripted_server,
                                         archive_path, name):
    server = scripted_server(NOT_FOUND)
    download(server.host, tmp_path / "work", program_dir, archive_path=archive_path)
    [head] = server.requests
    lines = head.split(b"\r\n")
    assert lines[0] == b"GET /Update/Valdorinex/%s HTTP/1.1" % name.encode()
    assert b"Host: " + server.host.encode() in lines
    assert b"User-Agent: " + libcurl_user_agent().encode() in lines


# --- trust -------------------------------------------------------------------------

def test_certificate_naming_another_host(tmp_path, program_dir, test_ca, scripted_server):
    server = scripted_server(NOT_FOUND, cert=test_ca.issue(["update.example.org"]))
    got = download(server.host, tmp_path / "work", program_dir)
    assert got.success is False
    assert got.message == failed(60, "SSL peer certificate or SSH remote key was not OK")
    assert server.requests == []
    assert START_LINE.match(got.log)
    assert b"Laengeninfo" not in got.log


SYSTEM_CERTS = "/etc/ssl/certs"  # Debian's CA directory, holding its CA file


def private_mounts_possible() -> bool:
    return subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0


def trusting_store(test_ca, directory: pathlib.Path) -> pathlib.Path:
    """A CA directory in OpenSSL's hashed form that trusts the test CA, with
    a CA file of Debian's name beside it."""
    directory.mkdir()
    subject_hash = subprocess.run(
        ["openssl", "x509", "-hash", "-noout", "-in", test_ca.cert],
        capture_output=True, text=True, check=True).stdout.strip()
    test_ca.install(directory, f"{subject_hash}.0")
    test_ca.install(directory, "ca-certificates.crt")
    return directory


@pytest.mark.parametrize("store", ["openssl environment", "system store"])
def test_without_cacert_pem_nothing_is_trusted(tmp_path, test_ca, scripted_server, store):
    """Without cacert.pem no other trust store counts: neither the
    locations that the environment gives OpenSSL nor libcurl's built-in CA
    file and directory, even when they trust the server."""
    certs = trusting_store(test_ca, tmp_path / "certs")
    server = scripted_server(http_reply("HTTP/1.1 200 OK", [("Content-Length", "2")], b"PK"))
    url = f"https://{server.host}{REQUEST_PATH}"
    env, wrapper = {}, []
    if store == "openssl environment":
        env = {"SSL_CERT_FILE": str(certs / "ca-certificates.crt"), "SSL_CERT_DIR": str(certs),
               "CURL_CA_BUNDLE": str(certs / "ca-certificates.crt")}
    else:
        if not private_mounts_possible():
            pytest.skip("no private mount namespace (needs root)")
        if shutil.which("curl") is None:
            pytest.skip("the curl tool is missing (scripts/install-deps.sh installs it)")
        # The system's CA directory, in a mount namespace of the probe's own,
        # becomes one that trusts the test CA.
        wrapper = ["unshare", "-m", "sh", "-c",
                   f'mount --bind "$0" {SYSTEM_CERTS} && exec "$@"', str(certs)]
        # The system would trust the server: the curl tool, with libcurl's
        # defaults, fetches from it.
        control = subprocess.run([*wrapper, "curl", "-sS", "-o", "/dev/null", url],
                                 capture_output=True, text=True, env=probe_environment())
        assert control.returncode == 0, control.stderr

    program_dir = tmp_path / "program"
    program_dir.mkdir()
    got = download(server.host, tmp_path / "work", program_dir, env=env, wrapper=wrapper)
    assert got.success is False
    assert got.message == failed(60, "SSL peer certificate or SSH remote key was not OK")
    assert START_LINE.match(got.log) and b"Laengeninfo" not in got.log
    requests_before = len(server.requests)

    # The same start with cacert.pem in place succeeds.
    test_ca.install(program_dir)
    assert download(server.host, tmp_path / "again", program_dir, env=env,
                    wrapper=wrapper).success
    assert len(server.requests) == requests_before + 1


def test_cacert_pem_in_a_directory_with_a_non_ascii_name(tmp_path, test_ca, scripted_server):
    program_dir = tmp_path / "Programmverzeichnis für Valdorinex"
    program_dir.mkdir()
    test_ca.install(program_dir)
    server = scripted_server(http_reply("HTTP/1.1 200 OK", [("Content-Length", "2")], b"PK"))
    got = download(server.host, tmp_path / "work", program_dir)
    assert (got.success, got.archive) == (True, b"PK")
