"""Shared fixtures of the end-to-end tests: the binary under test and a fresh
installation directory per test."""

import os
import pathlib
import shutil

import pytest

UPDATER = pathlib.Path(os.environ.get("VX_UPDATER", "../../build-test/updater"))
FAILPOINTS_BUILT = os.environ.get("VX_FAILPOINTS_BUILT", "1") in ("1", "ON", "TRUE", "true")


@pytest.fixture
def install_dir(tmp_path):
    """An installation directory holding a copy of the updater."""
    directory = tmp_path / "install"
    directory.mkdir()
    shutil.copy2(UPDATER, directory / "updater")
    return directory


# HTTPS servers on loopback (servers.py). Each factory fixture starts what
# the test asks for and stops it when the test ends.
from servers import Nginx, ScriptedServer, TestCA  # noqa: E402


@pytest.fixture(scope="session")
def test_ca(tmp_path_factory):
    """The tests' own certificate authority."""
    return TestCA(tmp_path_factory.mktemp("test-ca"))


@pytest.fixture(scope="session")
def server_cert(test_ca):
    """A server certificate of the test CA for 127.0.0.1 and localhost."""
    return test_ca.issue()


@pytest.fixture
def nginx_server(tmp_path, server_cert):
    """Factory: nginx_server(root, http2=True, extra_config="", cert=None)
    gives a started Nginx serving `root`."""
    started = []

    def start(root, http2=True, extra_config="", cert=None):
        work_dir = tmp_path / f"nginx{len(started)}"
        server = Nginx(root, cert or server_cert, work_dir, http2=http2,
                       extra_config=extra_config)
        started.append(server)
        return server.start()

    yield start
    for server in started:
        server.stop()


@pytest.fixture
def scripted_server(server_cert):
    """Factory: scripted_server(reply, ..., cert=None) gives a started
    ScriptedServer; connection i gets the i-th reply (the last repeats)."""
    started = []

    def start(*replies, cert=None):
        server = ScriptedServer(cert or server_cert, replies)
        started.append(server)
        return server.start()

    yield start
    for server in started:
        server.stop()
