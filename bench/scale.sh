#!/usr/bin/env bash
# Scaling benchmark: the whole tool with -c on reference folders of 1/16, 1/8, 1/4, 1/2
# and all of the Boxoban corpus. Prints levels, seconds, levels per second, nanoseconds
# per level, peak resident memory and the per-level cost relative to the smallest size.
#   bench/scale.sh [corpus.tar.xz] [runs]
# The corpus is unpacked once under ${TMPDIR:-/tmp}/plenvik-bench. Each size runs `runs`
# times (default 3); the fastest run counts.
set -euo pipefail
cd "$(dirname "$0")/.."
archive=${1:-../shared/levels/bench/boxoban-full.tar.xz}
runs=${2:-3}
work=${TMPDIR:-/tmp}/plenvik-bench

source bench/setup.sh
mapfile -t files < <(cd "$work" && find boxoban -name '*.txt' | LC_ALL=C sort)
total=${#files[@]}

# Reference folders of the first 1/d of the files (links, so nothing is copied).
for d in 16 8 4 2 1; do
  dir="$work/part$d"
  rm -rf "$dir" && mkdir -p "$dir"
  n=$(( (total + d - 1) / d ))
  for ((i = 0; i < n; i++)); do ln -s "$work/${files[$i]}" "$dir/$(printf '%05d' "$i").txt"; done
done

printf '%-6s %10s %9s %12s %9s %9s %7s\n' size levels seconds levels/s ns/level peakMB ratio
base=""
for d in 16 8 4 2 1; do
  best="" peak=0
  for ((r = 0; r < runs; r++)); do
    out=$( { cd "$work" && /usr/bin/time -f '%e %M' "$bin" -c "-cpart$d" > "$work/out$d.txt"; } 2>&1 | tail -n 1)
    secs=${out% *} kb=${out#* }
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; peak=$kb; fi
  done
  levels=$(grep -o 'Total number of levels: [0-9]*' "$work/out$d.txt" | grep -o '[0-9]*$')
  ns=$(awk "BEGIN{printf \"%.0f\", $best * 1e9 / $levels}")
  [ -z "$base" ] && base=$ns
  awk -v d="1/$d" -v l="$levels" -v s="$best" -v ns="$ns" -v kb="$peak" -v b="$base" 'BEGIN{
    printf "%-6s %10d %9.2f %12.0f %9d %9.0f %7.2f\n", d, l, s, l / (s > 0 ? s : 1e-9), ns, kb / 1024, ns / b }'
done
