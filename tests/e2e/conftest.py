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
