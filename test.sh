#!/usr/bin/env bash
# Installs the Debian packages the tests need when they are missing, builds plenvik and
# runs every test twice: in a normal build and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; then the fuzz smoke run.
set -euo pipefail
cd "$(dirname "$0")"
jobs=${JOBS:-2}

scripts/setup.sh test

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPLENVIK_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPLENVIK_SANITIZE=ON -DPLENVIK_TESTS=ON
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# Fuzz smoke run: both libFuzzer targets for a bounded time (skipped without clang).
fuzz/smoke.sh
