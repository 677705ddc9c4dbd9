#!/usr/bin/env bash
# Named-file benchmark: checking one file against the Boxoban corpus as the reference
# folder, against the reference scan alone. The difference is the cost of the named
# levels.
#   bench/named.sh [corpus.tar.xz] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
archive=${1:-../shared/levels/bench/boxoban-full.tar.xz}
runs=${2:-3}
work=${TMPDIR:-/tmp}/plenvik-bench

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLENVIK_TESTS=OFF > /dev/null
cmake --build build-bench -j2 --target plenvik > /dev/null
bin=$(realpath build-bench/plenvik)
if [ ! -d "$work/boxoban" ]; then
  mkdir -p "$work"
  tar -xJf "$archive" -C "$work"
fi
named=$work/boxoban/medium/valid/000.txt

fastest() {  # fastest wall time of `runs` runs of the command
  local best=""
  for ((r = 0; r < runs; r++)); do
    t=$( { cd "$work" && /usr/bin/time -f '%e' "$@" > /dev/null; } 2>&1 | tail -n 1)
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}
levels=$(grep -c '^;' "$named")
ref=$(fastest "$bin" -c -cboxoban)
both=$(fastest "$bin" -c -cboxoban "$named")
printf 'reference scan alone:          %8.2f s\n' "$ref"
printf 'with %d named levels:        %8.2f s\n' "$levels" "$both"
awk -v a="$ref" -v b="$both" 'BEGIN{printf "named levels add:              %8.0f ms\n", (b - a) * 1000}'
