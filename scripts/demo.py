"""The demo behind `make demo`: one real update against a local server."""

import datetime
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from servers import TestCA  # noqa: E402
from updatekit import UpdateServer, install, make_zip  # noqa: E402


def main():
    updater = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "updater")
    work = pathlib.Path(tempfile.mkdtemp(prefix="vx-demo-"))
    ca = TestCA(work / "ca")
    server = UpdateServer(work / "server", ca.issue(), ca)
    installation = work / "Valdorinex"
    installation.mkdir()
    shutil.copy2(updater, installation / "updater")
    server.trust(installation)
    install(installation, {"VXData.dll": b"data of version 1.4\n"},
            target_content=b"Valdorinex 1.4\n",
            target_time=datetime.datetime(2024, 1, 5, 13, 45, 7, 250000))
    server.publish("VXMain.zip", make_zip([
        ("VXData.dll", b"data of version 1.5\n"),
        ("VXMain.exe", b"Valdorinex 1.5\n"),
    ]))

    interactive = sys.stdin.isatty() and sys.stdout.isatty()
    env = {k: v for k, v in os.environ.items() if not k.startswith("VX_")}
    if interactive:
        env["VX_SCREEN"] = "terminal"  # this terminal, even under a desktop
    args = [str(installation / "updater")]
    if not interactive:
        args.append("//AUTO")
    print(f"Demo installation: {installation}")
    if interactive:
        size = shutil.get_terminal_size()
        if size.lines < 25 or size.columns < 48:
            # Ask the terminal for room; the screen needs 25 rows of 48 columns.
            sys.stdout.write("\033[8;25;%dt" % max(size.columns, 48))
            sys.stdout.flush()
            print(f"Note: this terminal has {size.lines} x {size.columns} cells; the updater "
                  "needs 25 x 48, and what does not fit is not drawn.")
        print("The updater starts now: press Enter to update, Esc to leave.")
        input("Press Enter to start it ... ")
    with server.nginx:
        env["VX_UPDATE_HOST"] = server.nginx.host
        status = subprocess.call(args, cwd=installation, env=env)

    print(f"\nThe updater ended with exit status {status}.")
    print(f"Files in {installation}:")
    for path in sorted(installation.iterdir()):
        if path.name in ("updater", "cacert.pem"):
            continue
        print(f"  {path.name:32} {path.read_bytes()[:40]!r}")
    log = installation / "Updater.log"
    if log.exists():
        text = log.read_bytes().decode("cp437").replace("\r\n", "\n").replace("\r", "\n")
        print("Updater.log:\n  " + text.replace("\n", "\n  "))


if __name__ == "__main__":
    main()
