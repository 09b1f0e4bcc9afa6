"""Building installations, archives and an update server for the
end-to-end tests of whole update runs."""

import datetime
import io
import os
import pathlib
import time
import zipfile

from servers import Nginx

# The installed program's last write: 5 January 2024, 13:45:07.250.
TARGET_TIME = datetime.datetime(2024, 1, 5, 13, 45, 7, 250000)
NEWER = (2025, 3, 1, 10, 0, 0)


def set_mtime(path, when):
    """Sets the last-write time of a file to a local datetime."""
    seconds = time.mktime(when.timetuple())
    ns = int(seconds) * 1_000_000_000 + when.microsecond * 1000
    os.utime(path, ns=(ns, ns))


def install(directory, files, target="VXMain.exe", target_content=b"old main program",
            target_time=TARGET_TIME):
    """Puts the installed program and other files into an installation."""
    directory = pathlib.Path(directory)
    for name, content in files.items():
        path = directory / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
    if target:
        (directory / target).write_bytes(target_content)
        set_mtime(directory / target, target_time)


def make_zip(entries, method=zipfile.ZIP_DEFLATED):
    """A ZIP archive of (name, content[, date_time]) entries, in order."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for entry in entries:
            name, content = entry[0], entry[1]
            info = zipfile.ZipInfo(name, date_time=entry[2] if len(entry) > 2 else NEWER)
            info.compress_type = method
            archive.writestr(info, content)
    return buffer.getvalue()


def damage_stored_data(archive, marker):
    """Changes one byte of an entry's stored data so that its CRC fails."""
    at = archive.index(marker)
    return archive[:at] + bytes([archive[at] ^ 0xFF]) + archive[at + 1:]


class UpdateServer:
    """An nginx that serves archives under /Update/Valdorinex/."""

    def __init__(self, work_dir, cert, ca):
        self.root = pathlib.Path(work_dir) / "www"
        self.folder = self.root / "Update" / "Valdorinex"
        self.folder.mkdir(parents=True)
        self.ca = ca
        self.nginx = Nginx(self.root, cert, pathlib.Path(work_dir) / "nginx")

    def publish(self, name, data):
        (self.folder / name).write_bytes(data)

    def trust(self, install_dir):
        self.ca.install(install_dir)

    @property
    def env(self):
        return {"VX_UPDATE_HOST": self.nginx.host}

    def requested(self):
        return [r.uri for r in self.nginx.requests()]
