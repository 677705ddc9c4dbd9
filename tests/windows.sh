#!/usr/bin/env bash
# The Windows step of ./test.sh: cross-builds plenvik.exe and the platform tests with
# MinGW-w64 (a Release build, nothing else) and runs both under Wine: the platform tests
# against the Win32 implementation, then every end-to-end case (tests/e2e, turned to the
# Windows form, and the Windows-only cases of tests/e2e-windows). Skipped, with a
# message, when MinGW-w64 or Wine is missing (scripts/setup.sh windows installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
build=${PLENVIK_WINDOWS_BUILD:-build-windows}

wine=$(command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } ||
  command -v wine || true)
if ! command -v x86_64-w64-mingw32-g++-posix > /dev/null || [ -z "$wine" ]; then
  echo "windows: skipped: MinGW-w64 or Wine missing (scripts/setup.sh windows installs them)"
  exit 0
fi

start=$(date +%s)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DPLENVIK_TESTS=ON > /dev/null
cmake --build "$build" -j"$jobs" --target plenvik plenvik_platform_tests
built=$(date +%s)

mkdir -p "$build/wine"
export WINEPREFIX WINEDEBUG=-all
WINEPREFIX=$(realpath "$build/wine")
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i > /dev/null 2>&1
  echo "windows: Wine prefix created in $(($(date +%s) - built)) s"
fi
# Wine's heap checks fill freed blocks and report bad frees; any report fails the step.
WINEDEBUG=-all,warn+heap,err+heap "$wine" "$build/plenvik_platform_tests.exe" --gtest_brief=1 \
  2> "$build/platform-tests.stderr"
if grep -a -E ':(warn|err):heap:' "$build/platform-tests.stderr"; then
  echo "windows: Wine's heap checks reported damage in the platform tests"
  exit 1
fi
tests/run_e2e_windows.sh "$build/plenvik.exe" "$WINEPREFIX" tests/e2e tests/e2e-windows
echo "windows: build $((built - start)) s, Wine runs $(($(date +%s) - built)) s"
