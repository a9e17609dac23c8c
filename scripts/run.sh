#!/usr/bin/env bash
# Sets up, builds and starts Tindrale.
#   bash scripts/run.sh              the Linux program (release build)
#   bash scripts/run.sh --windows    tindrale.exe from the Windows cross build, under Wine
# With a display the window opens. Without one the program runs on a private X server (Xvfb)
# and a screenshot of its main window is written after its first frame (tindrale-window.png in
# the build folder); then it is ended.
set -euo pipefail
cd "$(dirname "$0")/.."

target=linux
if [ "${1:-}" = "--windows" ]; then
  target=windows
elif [ $# -gt 0 ]; then
  echo "usage: bash scripts/run.sh [--windows]" >&2
  exit 2
fi

bash scripts/setup.sh

if [ "$target" = linux ]; then
  cmake --preset linux-release >/dev/null
  cmake --build --preset linux-release --parallel "${JOBS:-$(nproc)}" --target tindrale
  program=(build/linux-release/src/tindrale)
  shot=build/linux-release/tindrale-window.png
else
  cmake --preset windows >/dev/null
  cmake --build --preset windows --parallel "${JOBS:-$(nproc)}" --target tindrale
  # Wine draws a prefix's windows on the display its server started on: a prefix of its own,
  # started afresh on this display.
  export WINEPREFIX=$PWD/build/windows/wineprefix-run WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  program=(bash -c 'wineserver -k >/dev/null 2>&1; wineboot -i >/dev/null 2>&1; exec wine build/windows/src/tindrale.exe')
  shot=build/windows/tindrale-window.png
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "${program[@]}"
fi
echo "No display: running on Xvfb and writing a screenshot of the main window to $shot"
exec python3 tools/window_shot/window_shot.py "$shot" --wait 3 -- "${program[@]}"
