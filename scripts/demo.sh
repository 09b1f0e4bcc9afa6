#!/usr/bin/env bash
# Shows a real update: a local HTTPS update server on loopback with a
# certificate of its own, a demo installation with an older VXMain.exe, and
# the updater run there in this terminal.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec /usr/bin/python3 "$here/demo.py" "$@"
