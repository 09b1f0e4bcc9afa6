#!/usr/bin/env bash
# The benchmarks behind `make bench`: whole unattended updates by the release
# build against curl plus unzip and curl plus bsdtar, and the listing against
# `unzip -Z1`. Reports only; a slow figure never fails the run.
#
# Usage: scripts/bench.sh [UPDATER [run_bench.py options]]
#   UPDATER defaults to build/updater; its directory is the build directory
#   in which list_bench is built.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
updater="${1:-$root/build/updater}"
shift || true
build_dir="$(cd "$(dirname "$updater")" && pwd)"

if [ ! -x "$updater" ]; then
  echo "bench: $updater is missing; run 'make build' first" >&2
  exit 1
fi
cmake --build "$build_dir" --target list_bench >/dev/null

exec /usr/bin/python3 "$root/bench/run_bench.py" "$updater" \
  --list-bench "$build_dir/bench/list_bench" \
  --data-dir "$build_dir/bench-data" "$@"
