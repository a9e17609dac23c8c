#!/usr/bin/env bash
# Installs every Debian package the builds and tests need. Safe to run again.
set -euo pipefail

packages=(
  # toolchains and build (dpkg-dev unpacks Debian source packages: libopus and fribidi for the Windows build)
  build-essential dpkg-dev cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  # libraries
  libfmt-dev libspdlog-dev libtomlplusplus-dev nlohmann-json3-dev zlib1g-dev libz-mingw-w64-dev
  libssl-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libcairo2-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev libfribidi-dev libx11-dev libxcb1-dev libxtst-dev libxdamage-dev
  libpulse-dev libopus-dev
  # test peers and tools
  python3 curl openssl libarchive-tools wine wine64 xvfb x11-utils xauth chromium openbox xdotool libgl1-mesa-dri librsvg2-bin xclip
  pulseaudio pulseaudio-utils usbip tshark
  # the Unicode character database the text tables are checked against
  unicode-data
  # system fonts the text tests fall back to: CJK, colour emoji, and Cyrillic and Arabic (DejaVu)
  fonts-wqy-microhei fonts-noto-color-emoji fonts-dejavu-core
  # run time on Linux: opening URLs and files
  xdg-utils
)

# Source package entries beside the binary ones, so `apt-get source` can fetch libopus's source.
src_list=/etc/apt/sources.list.d/debian-src.sources
need_update=0
if [ -f /etc/apt/sources.list.d/debian.sources ] && ! grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})) || ((need_update)); then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  if ((${#missing[@]})); then
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi
