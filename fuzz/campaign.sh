#!/usr/bin/env bash
# A long fuzz campaign for one target, then the grown corpus merged back into the seeds.
#   fuzz/campaign.sh TARGET [RUNS]     TARGET: level_file or options; RUNS default 10000000
# Builds the targets as fuzz/smoke.sh does (build-fuzz), runs TARGET at the lowest
# priority for RUNS executions on build-fuzz/campaign/TARGET (kept between campaigns,
# seeded from fuzz/corpus/TARGET), prints the figures, and then merges (libFuzzer's
# -merge=1: only the inputs that add coverage) the grown corpus into fuzz/corpus/TARGET,
# so the smoke run starts from them. A finding stops the run:
# the input is kept under build-fuzz/artifacts/ and nothing is merged.
# MAX_SECONDS bounds the time as well (default: none). PROCESSES=N runs N fuzzers side
# by side on the same corpus (default 1). MAX_LEN bounds the inputs libFuzzer makes
# (default 4096 bytes): matching grows with the square of the levels in an input, so a
# lower bound keeps the executions per second up in a long campaign. The timeout per
# input is a minute, not the smoke run's ten seconds: at the lowest priority on a busy
# machine a run can wait seconds for a core.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/campaign.sh level_file|options [RUNS]}
runs=${2:-10000000}
seconds=${MAX_SECONDS:-0}
binary=build-fuzz/${target}_fuzz
seeds=fuzz/corpus/$target
grown=build-fuzz/campaign/$target

CXX=clang++ cmake -S . -B build-fuzz -DPLENVIK_FUZZ=ON -DPLENVIK_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz -j"${JOBS:-2}" --target "${target}_fuzz"
mkdir -p "$grown" build-fuzz/artifacts
echo "campaign: $target, seeds $(ls "$seeds" | wc -l), grown corpus $(ls "$grown" | wc -l) at start"

# PROCESSES fuzzers (default 1) share the grown corpus, each running its share of RUNS
# and taking up the inputs the others add (-reload); each writes its own log.
processes=${PROCESSES:-1}
start=$(date +%s)
pids=()
for ((k = 0; k < processes; ++k)); do
  share=$((runs / processes + (k < runs % processes ? 1 : 0)))
  nice -n 19 "$binary" -runs="$share" -max_total_time="$seconds" -max_len="${MAX_LEN:-4096}" -timeout=60 \
    -rss_limit_mb=4096 -reload=1 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$target-" "$grown" "$seeds" \
    > "build-fuzz/campaign/$target.$k.log" 2>&1 &
  pids+=($!)
done
# A finding in one fuzzer stops the others.
status=0
while [ ${#pids[@]} -gt 0 ]; do
  done_pid=
  wait -n -p done_pid "${pids[@]}" || { status=1; kill "${pids[@]}" 2> /dev/null || true; }
  remaining=()
  for pid in "${pids[@]}"; do [ "$pid" = "$done_pid" ] || remaining+=("$pid"); done
  pids=("${remaining[@]}")
done
elapsed=$(($(date +%s) - start))
executions=0
for ((k = 0; k < processes; ++k)); do
  log=build-fuzz/campaign/$target.$k.log
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  executions=$((executions + ${n:-0}))
done
echo "campaign: $target ran $executions executions in ${elapsed}s in $processes process(es)," \
  "exit status $status"
if [ "$status" != 0 ]; then
  for ((k = 0; k < processes; ++k)); do
    grep -v -e '^#[0-9]' -e '^INFO:' "build-fuzz/campaign/$target.$k.log" | head -n 60
  done
  exit 1
fi

# Merge: the seeds stay, and of the grown corpus only the inputs that add coverage to
# them join them.
before=$(ls "$seeds" | wc -l)
nice -n 19 "$binary" -merge=1 -max_len=4096 -timeout=60 -rss_limit_mb=4096 \
  "$seeds" "$grown" > "build-fuzz/campaign/$target-merge.log" 2>&1
echo "campaign: $target corpus $before seeds + $(ls "$grown" | wc -l) grown ->" \
  "$(ls "$seeds" | wc -l) in $seeds"
