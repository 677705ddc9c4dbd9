#!/usr/bin/env bash
# Installs the Debian packages that plenvik needs and that are missing:
#   scripts/setup.sh tool    building and running the tool: CMake, g++, make,
#                            pkg-config, xxHash
#   scripts/setup.sh test    the tool's and the tests' (./test.sh): also GoogleTest,
#                            nlohmann-json, clang with its fuzzer runtime, Chromium,
#                            a font, Node.js and npm (browser test of the HTML report),
#                            groff and man-db (man page check), Google Benchmark (the
#                            benchmarks are built, not run), and the Windows build's
#                            packages
#   scripts/setup.sh windows the Windows build (cmake/mingw-w64.cmake) and its tests:
#                            MinGW-w64 (POSIX threads), Wine, xxHash's header,
#                            GoogleTest's source, groff (the man page as text)
#   scripts/setup.sh bench   the tool's and the benchmarks' (bench/): also Google
#                            Benchmark, xz, GNU time, Python 3
# Does nothing when everything is there (checked with dpkg-query); otherwise runs
# apt-get update and apt-get install (without recommended packages), as root directly,
# else through sudo.
set -euo pipefail

tool_packages=(cmake g++ make pkg-config libxxhash-dev)
test_packages=(libgtest-dev nlohmann-json3-dev clang chromium fonts-liberation nodejs groff-base
  man-db python3 libbenchmark-dev)
bench_packages=(libbenchmark-dev xz-utils time python3)
windows_packages=(cmake make libxxhash-dev g++-mingw-w64-x86-64-posix wine64 wine googletest
  groff-base)

mode=${1:-}
case $mode in
  tool) wanted=("${tool_packages[@]}") ;;
  test) wanted=("${tool_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  bench) wanted=("${tool_packages[@]}" "${bench_packages[@]}") ;;
  *)
    echo "usage: $0 tool|test|bench|windows" >&2
    exit 2
    ;;
esac

if ! command -v dpkg-query > /dev/null || ! command -v apt-get > /dev/null; then
  echo "setup: not a Debian system; install yourself: ${wanted[*]}" >&2
  exit 0
fi

# missing PACKAGE...: prints the packages that are not installed.
missing() {
  local package
  for package in "$@"; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2> /dev/null)" != installed ]; then
      echo "$package"
    fi
  done
}

updated=0
# install PACKAGE...: installs the given packages (the list is fetched once per run).
install() {
  local sudo=()
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo > /dev/null; then
      echo "setup: missing packages, and no sudo to install them; as root run:" >&2
      echo "  apt-get update && apt-get install -y $*" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "setup: installing $*"
  if [ $updated = 0 ]; then
    "${sudo[@]}" apt-get update -q
    updated=1
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "$@"
}

mapfile -t need < <(missing "${wanted[@]}")
if [ ${#need[@]} -gt 0 ]; then install "${need[@]}"; fi

# The fuzzer runtime belongs to the clang version that the clang package brought.
if [ "$mode" = test ]; then
  major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  mapfile -t need < <(missing "libclang-rt-${major:-14}-dev")
  if [ ${#need[@]} -gt 0 ]; then install "${need[@]}"; fi
  # Some builds of nodejs bring npm with them; Debian's comes as a package of its own.
  if ! command -v npm > /dev/null; then install npm; fi
fi
exit 0
