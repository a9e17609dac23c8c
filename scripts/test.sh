#!/usr/bin/env bash
# Sets up the machine, builds everything and runs all tests:
#   0. the layer check of the includes under src/ (before anything is built);
#   1. Linux debug build with AddressSanitizer and UndefinedBehaviorSanitizer (CTest, including
#      the Python peer checks and the headless UI tests);
#   2. the tests marked for it under ThreadSanitizer;
#   3. the Windows cross build, its test executables run under Wine;
#   4. a short run of every libFuzzer target.
# FUZZ_SECONDS (default 10) sets the time per fuzzer; 0 skips the fuzz step.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# The compiler cache lives outside the clone so that later runs on this machine reuse it, and
# paths are hashed relative to the checkout so that other clones and worktrees hit it too (the
# build folder is left out of the hash, which debug builds would otherwise add).
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/tindrale-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

step() { printf '\n=== %s\n' "$*"; }

step "Layer check"
python3 scripts/check_layers.py

step "Linux build (ASan + UBSan)"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
ctest --test-dir build/linux -j "$jobs" --timeout 600 --no-tests=error

step "ThreadSanitizer tests"
cmake --preset linux-tsan >/dev/null
cmake --build --preset linux-tsan -j "$jobs" --target tsan_tests
ctest --test-dir build/linux-tsan -j "$jobs" -L tsan --timeout 600 --no-tests=error

step "Windows build, tests under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
# No interactive debugger on a crash: the test program fails at once instead of waiting out its
# time-out.
export WINEPREFIX=$PWD/build/windows/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1 || true
# Wine on a loaded machine now and then fails a process start or stalls a test program that
# passes on its own, so a Wine test that fails is run once more; the first failure stays in the
# log. The Linux runs above are never retried.
ctest --test-dir build/windows -j "$jobs" --timeout 300 --repeat until-pass:2 --no-tests=error
unset WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

fuzz_seconds=${FUZZ_SECONDS:-10}
if [ "$fuzz_seconds" != 0 ]; then
  step "Fuzzers, ${fuzz_seconds}s each"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" --target fuzzers
  shopt -s nullglob
  export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp
  for f in build/fuzz/fuzzers/*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
    echo "--- $name"
    "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "${seeds[@]}" 2>&1 | tail -n 2
  done
fi

# CTest prints the per-build totals above; this line sums them up.
echo
echo "All test steps passed"
