#!/usr/bin/env bash
# What the JSON report costs in combined mode: plenvik -C on the whole Boxoban corpus as
# the reference folder, without --json and with --json=FILE (a file beside the corpus,
# written whole: its reference records wait for their group numbers in a temporary
# file, TMPDIR), the runs of the two interleaved so that a change of load on the machine
# hits both. Prints for each the smallest peak memory and the fastest run (wall clock,
# and CPU seconds, user + system, which a busy machine disturbs less), and the ratios.
#   bench/json_combined.sh [corpus.tar.xz] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
archive=${1:-../shared/levels/bench/boxoban-full.tar.xz}
runs=${2:-3}
work=${TMPDIR:-/tmp}/plenvik-bench

source bench/setup.sh

# measure ARGS...: "peak-KB wall-seconds cpu-seconds" of one run in the corpus folder.
measure() {
  (cd "$work" && /usr/bin/time -f '%M %e %U %S' "$bin" -C -cboxoban "$@" > /dev/null) 2>&1 |
    tail -n 1 | awk '{ printf "%d %.2f %.2f", $1, $2, $3 + $4 }'
}

for ((r = 0; r < runs; r++)); do
  echo "$(measure) $(measure --json="$work/combined.jsonl")"
done | awk '
  { for (i = 1; i <= 6; i++) if (NR == 1 || $i < best[i]) best[i] = $i }
  END {
    printf "-C:           %6.1f MB  %6.2f s  %6.2f s CPU\n", best[1] / 1024, best[2], best[3]
    printf "-C --json:    %6.1f MB  %6.2f s  %6.2f s CPU\n", best[4] / 1024, best[5], best[6]
    printf "with --json:  memory x %.2f, time x %.2f, CPU x %.2f\n", best[4] / best[1], best[5] / best[2], best[6] / best[3] }'
rm -f "$work/combined.jsonl"
