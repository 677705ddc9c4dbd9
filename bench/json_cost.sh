#!/usr/bin/env bash
# What the JSON report costs: plenvik -c on the whole Boxoban corpus as the reference
# folder, without --json and with --json=/dev/null, the runs of the two interleaved so
# that a change of load on the machine hits both. Prints the fastest run of each (CPU
# seconds, user + system, which a busy machine disturbs less than the wall clock) and
# the cost of the JSON report relative to the text report alone.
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

text="" json=""
for ((r = 0; r < runs; r++)); do
  t=$(cpu_seconds)
  j=$(cpu_seconds --json=/dev/null)
  [ -z "$text" ] || awk "BEGIN{exit !($t < $text)}" && text=$t
  [ -z "$json" ] || awk "BEGIN{exit !($j < $json)}" && json=$j
done
awk -v t="$text" -v j="$json" 'BEGIN{
  printf "text report alone: %.2f s\nwith --json:       %.2f s (%+.1f %%)\n", t, j, (j / t - 1) * 100 }'
