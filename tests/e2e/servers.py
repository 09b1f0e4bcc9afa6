"""HTTPS servers on loopback for the end-to-end tests.

Everything here is made fresh by the tests themselves, in directories they
own:

- TestCA: a certificate authority of the tests' own making (openssl CLI) that
  issues server certificates, by default for 127.0.0.1 and localhost.
  `ca.install(program_dir)` puts its certificate there as "cacert.pem", the
  updater's only trust store.
- Nginx: Debian's nginx as a private instance (own prefix, config, logs and
  temp dirs) serving a directory over TLS, with HTTP/2 or HTTP/1.1 only, on a
  free loopback port. Its access log tells which requests arrived.
- ScriptedServer: a TLS server in Python that answers each connection with a
  reply written out byte for byte by the test, and records the request head
  that reached it. A reply can end by cutting the connection.

Both servers are context managers and also have start()/stop(); the pytest
fixtures in conftest.py stop them when the test ends. `host` is the value for
VX_UPDATE_HOST ("127.0.0.1:<port>").
"""

from __future__ import annotations

import dataclasses
import os
import pathlib
import shutil
import socket
import ssl
import subprocess
import threading
import time
from typing import Iterable, Sequence

NGINX = os.environ.get("VX_NGINX", "/usr/sbin/nginx")
OPENSSL = os.environ.get("VX_OPENSSL", "openssl")
LOOPBACK = "127.0.0.1"
DEFAULT_NAMES = ("127.0.0.1", "localhost")


def _run(args: Sequence[str | os.PathLike], cwd: pathlib.Path | None = None) -> None:
    result = subprocess.run([str(a) for a in args], cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{args[0]} failed ({result.returncode}): {result.stderr}")


def free_port() -> int:
    """A loopback TCP port that was free a moment ago."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((LOOPBACK, 0))
        return s.getsockname()[1]


def _wait_for_port(port: int, alive, timeout: float = 10.0) -> bool:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not alive():
            return False
        try:
            with socket.create_connection((LOOPBACK, port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


@dataclasses.dataclass(frozen=True)
class ServerCert:
    """A server certificate and its private key, both PEM files."""

    cert: pathlib.Path
    key: pathlib.Path
    names: tuple[str, ...]


class TestCA:
    """A certificate authority of the tests' own, kept in `directory`."""

    __test__ = False  # not a test class, despite its name

    def __init__(self, directory: pathlib.Path, name: str = "Valdorinex Test CA"):
        self.directory = pathlib.Path(directory)
        self.directory.mkdir(parents=True, exist_ok=True)
        self.cert = self.directory / "ca.pem"
        self.key = self.directory / "ca.key"
        _run([OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt",
              "ec_paramgen_curve:prime256v1", "-nodes", "-days", "30",
              "-subj", f"/CN={name}", "-keyout", self.key, "-out", self.cert,
              "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
        self._serial = 0

    def issue(self, names: Iterable[str] = DEFAULT_NAMES) -> ServerCert:
        """A server certificate for `names` (IP addresses or DNS names)."""
        names = tuple(names)
        self._serial += 1
        stem = self.directory / f"server{self._serial}"
        key, csr, cert, ext = (stem.with_suffix(s) for s in (".key", ".csr", ".pem", ".ext"))
        alt = ",".join(("IP:" if _is_ip(n) else "DNS:") + n for n in names)
        ext.write_text("basicConstraints=CA:FALSE\n"
                       "keyUsage=critical,digitalSignature\n"
                       "extendedKeyUsage=serverAuth\n"
                       f"subjectAltName={alt}\n")
        _run([OPENSSL, "req", "-new", "-newkey", "ec", "-pkeyopt",
              "ec_paramgen_curve:prime256v1", "-nodes", "-subj", f"/CN={names[0]}",
              "-keyout", key, "-out", csr])
        _run([OPENSSL, "x509", "-req", "-in", csr, "-CA", self.cert, "-CAkey", self.key,
              "-set_serial", str(1000 + self._serial), "-days", "30",
              "-extfile", ext, "-out", cert])
        return ServerCert(cert=cert, key=key, names=names)

    def install(self, program_dir: pathlib.Path, name: str = "cacert.pem") -> pathlib.Path:
        """Copies the CA certificate into `program_dir` as the trust store."""
        target = pathlib.Path(program_dir) / name
        shutil.copyfile(self.cert, target)
        return target


def _is_ip(name: str) -> bool:
    try:
        socket.inet_pton(socket.AF_INET6 if ":" in name else socket.AF_INET, name)
        return True
    except OSError:
        return False


@dataclasses.dataclass(frozen=True)
class AccessRecord:
    """One line of the nginx access log."""

    method: str
    uri: str
    protocol: str  # "HTTP/2.0" or "HTTP/1.1"
    status: int
    user_agent: str


class Nginx:
    """A private nginx serving `root` over TLS on a free loopback port.

    `http2=False` serves HTTP/1.1 only (ALPN offers no h2). `extra_config` is
    put into the server block as it stands, e.g. a location that redirects.
    """

    def __init__(self, root: pathlib.Path, cert: ServerCert, work_dir: pathlib.Path,
                 http2: bool = True, extra_config: str = ""):
        self.root = pathlib.Path(root)
        self.cert = cert
        self.work_dir = pathlib.Path(work_dir)
        self.http2 = http2
        self.extra_config = extra_config
        self.port = 0
        self._process: subprocess.Popen | None = None
        self._stderr_path = self.work_dir / "stderr.log"

    @property
    def host(self) -> str:
        return f"{LOOPBACK}:{self.port}"

    @property
    def access_log(self) -> pathlib.Path:
        return self.work_dir / "logs" / "access.log"

    def _config(self) -> str:
        w = self.work_dir
        user = "user root;\n" if os.geteuid() == 0 else ""
        listen = f"{LOOPBACK}:{self.port} ssl" + (" http2" if self.http2 else "")
        temp = "".join(f"  {kind}_temp_path {w / 'temp' / kind};\n"
                       for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        return (
            f"{user}"
            "daemon off;\n"
            "worker_processes 1;\n"
            f"pid {w / 'nginx.pid'};\n"
            f"error_log {w / 'logs' / 'error.log'} info;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  log_format vx '$request_method $request_uri $server_protocol $status "
            "\"$http_user_agent\"';\n"
            f"  access_log {self.access_log} vx;\n"
            f"{temp}"
            "  default_type application/octet-stream;\n"
            "  server {\n"
            f"    listen {listen};\n"
            f"    ssl_certificate {self.cert.cert};\n"
            f"    ssl_certificate_key {self.cert.key};\n"
            f"    root {self.root};\n"
            f"    {self.extra_config}\n"
            "  }\n"
            "}\n")

    def start(self) -> "Nginx":
        for d in ("logs", "temp", "conf"):
            (self.work_dir / d).mkdir(parents=True, exist_ok=True)
        conf = self.work_dir / "conf" / "nginx.conf"
        for _attempt in range(5):  # the free port may be taken meanwhile
            self.port = free_port()
            conf.write_text(self._config())
            stderr = open(self._stderr_path, "wb")
            self._process = subprocess.Popen(
                [NGINX, "-p", str(self.work_dir), "-c", str(conf), "-e", "stderr"],
                stdin=subprocess.DEVNULL, stdout=stderr, stderr=stderr)
            stderr.close()
            if _wait_for_port(self.port, lambda: self._process.poll() is None):
                return self
            self.stop()
            if b"Address already in use" not in self._stderr_path.read_bytes():
                break
        raise RuntimeError("nginx did not start:\n" + self._stderr_path.read_text(errors="replace"))

    def stop(self) -> None:
        if self._process is None:
            return
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._process = None

    def requests(self) -> list[AccessRecord]:
        """The requests that nginx has logged so far."""
        records = []
        if not self.access_log.exists():
            return records
        for line in self.access_log.read_text().splitlines():
            head, _, agent = line.partition(' "')
            method, uri, protocol, status = head.split(" ")
            records.append(AccessRecord(method, uri, protocol, int(status), agent[:-1]))
        return records

    def __enter__(self) -> "Nginx":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()


@dataclasses.dataclass(frozen=True)
class Reply:
    """What the scripted server sends on one connection.

    `data` goes out byte for byte. `cut=True` then ends the connection
    without a TLS close_notify, as a broken line would; otherwise the server
    ends TLS properly and closes.
    """

    data: bytes
    cut: bool = False


def http_reply(status_line: str, headers: Sequence[tuple[str, str]] = (),
               body: bytes = b"") -> bytes:
    """A raw HTTP/1.1 response: the status line, the headers in the order
    given (no header is added), an empty line and the body."""
    head = status_line + "\r\n" + "".join(f"{k}: {v}\r\n" for k, v in headers) + "\r\n"
    return head.encode("latin-1") + body


def chunked(*chunks: bytes, trailer: bytes = b"") -> bytes:
    """A body in chunked transfer coding."""
    out = b"".join(b"%x\r\n%s\r\n" % (len(c), c) for c in chunks if c)
    return out + b"0\r\n" + trailer + b"\r\n"


class ScriptedServer:
    """A TLS server on a free loopback port with replies scripted by the test.

    Connection i gets replies[i]; connections beyond the list get the last
    reply again. ALPN offers only "http/1.1". `requests` holds the raw request
    head (up to and including the empty line) of each connection that sent
    one, in order; a client that rejects the certificate sends none.
    """

    def __init__(self, cert: ServerCert, replies: Sequence[Reply | bytes]):
        if not replies:
            raise ValueError("at least one reply is needed")
        self.replies = [r if isinstance(r, Reply) else Reply(r) for r in replies]
        self.requests: list[bytes] = []
        self.errors: list[str] = []
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(cert.cert, cert.key)
        self._context.set_alpn_protocols(["http/1.1"])
        self._listener: socket.socket | None = None
        self._thread: threading.Thread | None = None
        self._workers: list[threading.Thread] = []
        self._lock = threading.Lock()
        self._stopping = threading.Event()
        self.port = 0

    @property
    def host(self) -> str:
        return f"{LOOPBACK}:{self.port}"

    def start(self) -> "ScriptedServer":
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind((LOOPBACK, 0))
        self._listener.listen(16)
        self._listener.settimeout(0.2)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._accept_loop, daemon=True)
        self._thread.start()
        return self

    def stop(self) -> None:
        self._stopping.set()
        if self._thread is not None:
            self._thread.join(timeout=5)
            self._thread = None
        for worker in self._workers:
            worker.join(timeout=5)
        if self._listener is not None:
            self._listener.close()
            self._listener = None

    def _accept_loop(self) -> None:
        index = 0
        while not self._stopping.is_set():
            try:
                conn, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            reply = self.replies[min(index, len(self.replies) - 1)]
            index += 1
            worker = threading.Thread(target=self._serve, args=(conn, reply), daemon=True)
            self._workers.append(worker)
            worker.start()

    def _serve(self, conn: socket.socket, reply: Reply) -> None:
        conn.settimeout(10)
        try:
            tls = self._context.wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError) as e:  # e.g. the client rejected our certificate
            self._note(f"handshake: {e}")
            conn.close()
            return
        try:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = tls.recv(4096)
                if not chunk:
                    break
                head += chunk
            if not head:  # the client gave up, e.g. on our certificate
                tls.close()
                return
            with self._lock:
                self.requests.append(head)
            tls.sendall(reply.data)
            if reply.cut:
                # End the TCP connection under TLS without close_notify. A
                # FIN rather than a reset: a reset could discard what the
                # client has not read yet, and the cut would land anywhere.
                tls.shutdown(socket.SHUT_RDWR)
                tls.close()
                return
            try:
                tls.unwrap().close()
            except (ssl.SSLError, OSError):
                tls.close()
        except (ssl.SSLError, OSError) as e:
            self._note(f"serve: {e}")
            tls.close()

    def _note(self, text: str) -> None:
        with self._lock:
            self.errors.append(text)

    def __enter__(self) -> "ScriptedServer":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()
