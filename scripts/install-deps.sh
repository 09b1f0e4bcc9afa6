#!/usr/bin/env bash
# Installs the Debian packages that building, testing, the demo and the
# benchmarks need. Idempotent: installs only what is missing. Run as root.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libminizip-dev zlib1g-dev
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev
  libx11-dev
  # tests
  googletest libgtest-dev python3 python3-pytest
  clang libclang-rt-14-dev
  nginx-light openssl
  tmux
  xvfb xdotool x11-utils xclip openbox fonts-dejavu-core
  python3-pil
  # demo and benchmarks
  curl unzip libarchive-tools time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
