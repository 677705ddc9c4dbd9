#!/usr/bin/env bash
# Named-file benchmark: what checking one file of 1000 levels adds to a run whose
# reference folder is the whole Boxoban corpus. Timing two whole runs cannot resolve a
# few milliseconds against seconds of reference scan, so the run is timed from the
# inside: the "Processing <path>" line of the named path is flushed the moment its phase
# starts, and the "No file (or directory)" line of a missing path named after it the
# moment it ends. The span between the two is compared with the same span for an empty
# named file.
#   bench/named.sh [corpus.tar.xz] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
archive=${1:-../shared/levels/bench/boxoban-full.tar.xz}
runs=${2:-3}
work=${TMPDIR:-/tmp}/plenvik-bench

source bench/setup.sh
named=$work/boxoban/medium/valid/000.txt
: > "$work/empty.txt"

# phase_ms NAMED: milliseconds from the named path's "Processing" line to the line of the
# missing path after it; the smallest of `runs` runs. Also prints the whole run's seconds.
phase_ms() {
  local best="" total=""
  for ((r = 0; r < runs; r++)); do
    read -r ms secs < <(cd "$work" && python3 -c '
import subprocess, sys, time
start = time.monotonic()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE)
mark = stop = None
for line in p.stdout:
    if mark is None and line.startswith(b"Processing " + sys.argv[-2].encode()):
        mark = time.monotonic()
    elif stop is None and line.startswith(b"No file (or directory) <" + sys.argv[-1].encode()):
        stop = time.monotonic()
p.wait()
print("%.1f %.2f" % ((stop - mark) * 1000, time.monotonic() - start))
' "$bin" -c -cboxoban "$1" end-of-named-phase)
    if [ -z "$best" ] || awk "BEGIN{exit !($ms < $best)}"; then best=$ms; total=$secs; fi
  done
  echo "$best $total"
}
read -r emptyMs emptySecs < <(phase_ms empty.txt)
read -r namedMs namedSecs < <(phase_ms "$named")
levels=$(grep -c '^;' "$named")
printf 'whole run, empty named file:     %8.2f s (its phase: %6.1f ms)\n' "$emptySecs" "$emptyMs"
printf 'whole run, %d named levels:    %8.2f s (its phase: %6.1f ms)\n' "$levels" "$namedSecs" "$namedMs"
awk -v a="$emptyMs" -v b="$namedMs" -v n="$levels" \
  'BEGIN{printf "the named levels add:            %8.1f ms (%.1f us per level)\n", b - a, (b - a) * 1000 / n}'
