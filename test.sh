#!/usr/bin/env bash
# Installs the Debian packages the tests need when they are missing, builds plenvik and
# runs every test twice: in a normal build and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; then the thread tests under ThreadSanitizer, the fuzz
# smoke run, and the Windows build's tests under Wine. The normal build also compiles
# the benchmarks (not run), so they keep building.
set -euo pipefail
cd "$(dirname "$0")"
jobs=${JOBS:-2}

scripts/setup.sh test

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPLENVIK_TESTS=ON -DPLENVIK_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPLENVIK_SANITIZE=ON -DPLENVIK_TESTS=ON
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# The core and the thread tests (one thread against several, on real collections) under
# ThreadSanitizer; any report fails the run.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLENVIK_TSAN=ON -DPLENVIK_TESTS=ON
cmake --build build-tsan -j"$jobs" --target plenvik_thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/plenvik_thread_tests

# Fuzz smoke run: both libFuzzer targets for a bounded time (skipped without clang).
fuzz/smoke.sh

# The Windows build under Wine (skipped, with a message, without MinGW-w64 or Wine).
tests/windows.sh
