#!/usr/bin/env bash
# What the JSON report costs: plenvik -c on the whole Boxoban corpus as the reference
# folder, without --json and with --json=/dev/null, the runs of the two interleaved so
# that a change of load on the machine hits both. Prints the fastest run of each (CPU
# seconds, user + system, which a busy machine disturbs less than the wall clock), the
# cost of the JSON report relative to the text report alone, and the median of that
# cost over the rounds.
#   bench/json_cost.sh [corpus.tar.xz] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
archive=${1:-../shared/levels/bench/boxoban-full.tar.xz}
runs=${2:-5}
work=${TMPDIR:-/tmp}/plenvik-bench

source bench/setup.sh

# cpu_seconds ARGS...: user + system seconds of one run in the corpus folder.
cpu_seconds() {
  (cd "$work" && /usr/bin/time -f '%U %S' "$bin" -c -cboxoban "$@" > /dev/null) 2>&1 |
    tail -n 1 | awk '{ printf "%.2f", $1 + $2 }'
}

for ((r = 0; r < runs; r++)); do
  echo "$(cpu_seconds) $(cpu_seconds --json=/dev/null)"
done | awk '
  { ratio[NR] = $2 / $1
    if (NR == 1 || $1 < text) text = $1
    if (NR == 1 || $2 < json) json = $2 }
  END {
    # The median of the ratios of the runs taken one after the other, which a change of
    # load between rounds disturbs less than the ratio of the two fastest runs.
    for (a = 1; a <= NR; a++) for (b = a + 1; b <= NR; b++)
      if (ratio[b] < ratio[a]) { x = ratio[a]; ratio[a] = ratio[b]; ratio[b] = x }
    median = NR % 2 ? ratio[(NR + 1) / 2] : (ratio[NR / 2] + ratio[NR / 2 + 1]) / 2
    printf "text report alone: %.2f s\nwith --json:       %.2f s (%+.1f %%)\n", text, json, (json / text - 1) * 100
    printf "median of the %d rounds: %+.1f %%\n", NR, (median - 1) * 100 }'
