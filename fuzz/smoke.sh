#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (separate build dir build-fuzz) and runs each
# for a bounded time (FUZZ_SECONDS, default 60), printing the number of executions.
# A crash, hang, leak or sanitizer report fails the script; the input that caused it is
# kept under build-fuzz/artifacts/ (replay it: build-fuzz/level_file_fuzz FILE).
# Skips, and passes, when clang or its fuzzer runtime is not installed.
#
# Each run starts from the seeds in fuzz/corpus/ (a scratch copy: the seeds do not
# change). A long campaign that grows them: fuzz/campaign.sh (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-2}
levels=../shared/levels

if ! command -v clang++ > /dev/null; then
  echo "fuzz smoke: clang++ not found, skipped"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2> /dev/null; then
  echo "fuzz smoke: clang's fuzzer runtime (libclang-rt-14-dev) not found, skipped"
  exit 0
fi

CXX=clang++ cmake -S . -B build-fuzz -DPLENVIK_FUZZ=ON -DPLENVIK_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$probe/configure.log" || { cat "$probe/configure.log"; exit 1; }
cmake --build build-fuzz -j"$jobs" --target level_file_fuzz options_fuzz

# run NAME SEED-DIR...: fuzzes from a scratch copy of the seeds, prints the count.
run() {
  local name=$1
  shift
  local corpus="$probe/$name"
  mkdir -p "$corpus" build-fuzz/artifacts
  for seeds in "$@"; do cp -r "$seeds"/. "$corpus"/; done
  local status=0
  build-fuzz/"$name" -max_len=4096 -timeout=10 -rss_limit_mb=4096 -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-" "$corpus" \
    > "$probe/$name.log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$probe/$name.log")
  if [ "$status" != 0 ]; then
    echo "fuzz smoke: $name FAILED (exit $status); the report:"
    grep -v -e '^#[0-9]' -e '^INFO:' "$probe/$name.log" | head -n 80
    return 1
  fi
  echo "fuzz smoke: $name ran ${runs:-?} executions in ${seconds}s, no findings"
}

# A few small real collections as extra level seeds, each behind four settings bytes
# (the target reads its options and the tree's misbehaviour from the first four bytes).
real="$probe/real"
mkdir -p "$real"
if [ -d "$levels/awkward" ]; then
  settings=('\x00\x40\x21\x00' '\xa5\x61\x22\x04' '\x3e\x1b\x63\x88')
  k=0
  for f in awkward/jsoko_title_test.sok awkward/genetic_crlf_insane.txt awkward/jsoko_general_testlevel.sok; do
    [ -f "$levels/$f" ] || continue
    { printf "${settings[$k]}"; cat "$levels/$f"; } > "$real/real$k"
    k=$((k + 1))
  done
fi

failed=0
run level_file_fuzz fuzz/corpus/level_file "$real" || failed=1
run options_fuzz fuzz/corpus/options || failed=1
exit $failed
