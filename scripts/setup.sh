#!/usr/bin/env bash
# Installs every Debian package the builds and tests need. Safe to run again.
set -euo pipefail

packages=(
  # toolchains and build
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  # libraries
  libfmt-dev libspdlog-dev libtomlplusplus-dev nlohmann-json3-dev zlib1g-dev libz-mingw-w64-dev
  libssl-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libcairo2-dev libfreetype-dev libharfbuzz-dev libx11-dev libxtst-dev libxdamage-dev
  libpulse-dev
  # test peers and tools
  python3 curl openssl libarchive-tools wine wine64 xvfb x11-utils xauth chromium openbox librsvg2-bin
  pulseaudio pulseaudio-utils
  # run time on Linux: opening URLs and files
  xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
