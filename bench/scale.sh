#!/usr/bin/env bash
# Speed benchmark of the whole tool with -c on the Boxoban corpus (1.5 million levels).
#
# 1. Against the yardstick: plenvik and the plain duplicate counter of
#    ../shared/yardstick (built here, in the same run) read all of Boxoban in alternating
#    runs; prints each one's fastest and median time and its peak resident memory, and
#    plenvik's fastest time as a ratio to the yardstick's. Times on a shared machine
#    drift from run to run; the ratio of runs taken side by side drifts far less. Then
#    what the cores deliver at once: two yardstick runs side by side against one alone.
# 2. Scaling: plenvik on reference folders of 1/16, 1/8, 1/4, 1/2 and all of the corpus;
#    prints levels, seconds, levels per second, nanoseconds per level, peak resident
#    memory and the per-level cost relative to the smallest size.
#
#   bench/scale.sh [-a ARCHIVE] [-r RUNS] [-s] [VARIANT ...]
#
# A VARIANT is a string of extra plenvik options, e.g. '--jobs=1'; every variant is
# timed against the yardstick (the empty string: plenvik's defaults, also the default
# list), and the scaling table uses the first one. -r sets the runs of each command
# (default 5; the fastest counts), -s leaves out the scaling table. The corpus
# (default ../shared/levels/bench/boxoban-full.tar.xz) is unpacked once under
# ${TMPDIR:-/tmp}/plenvik-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
archive=../shared/levels/bench/boxoban-full.tar.xz
runs=5
scaling=1
while getopts a:r:s option; do
  case $option in
    a) archive=$OPTARG ;;
    r) runs=$OPTARG ;;
    s) scaling=0 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=("")
work=${TMPDIR:-/tmp}/plenvik-bench

source bench/setup.sh
yardstick=$(realpath build-bench)/yardstick
../shared/yardstick/build.sh "$yardstick"

# timed OUT CMD...: runs CMD in $work with stdout to OUT (stderr dropped); prints
# "seconds cpuSeconds peakKB" (cpu: user + system).
timed() {
  local out=$1
  shift
  (cd "$work" && /usr/bin/time -o "$work/time.txt" -f '%e %U %S %M' "$@" > "$out" 2> /dev/null)
  tail -n 1 "$work/time.txt" | awk '{print $1, $2 + $3, $4}'
}

# Alternating runs: the yardstick, then each variant, `runs` times over.
names=(yardstick)
for v in "${variants[@]}"; do names+=("plenvik -c${v:+ $v}"); done
declare -a times cpus peaks
for ((r = 0; r < runs; r++)); do
  for ((k = 0; k < ${#names[@]}; k++)); do
    if [ "$k" = 0 ]; then
      read -r secs cpu kb < <(timed "$work/yardstick.txt" "$yardstick" boxoban)
    else
      # shellcheck disable=SC2086  # a variant is a list of options
      read -r secs cpu kb < <(timed /dev/null "$bin" -c -cboxoban ${variants[k - 1]})
    fi
    times[k]+="$secs "
    cpus[k]+="$cpu "
    peaks[k]+="$kb "
  done
done
echo "All of Boxoban, $runs alternating runs each ($(cat "$work/yardstick.txt"))"
echo "(wall: elapsed seconds; cpu: user + system seconds; ratios of the fastest runs)"
printf '%-26s %7s %7s %7s %7s %9s %9s\n' command wall_s median cpu_s peakMB wall_ratio cpu_ratio
# sorted LIST: the numbers of a space-separated list, one a line, smallest first.
sorted() { tr ' ' '\n' <<< "$1" | grep . | sort -g; }
baseWall="" baseCpu=""
for ((k = 0; k < ${#names[@]}; k++)); do
  read -r low mid < <(sorted "${times[k]}" |
    awk '{v[NR] = $1} END {print v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}')
  cpu=$(sorted "${cpus[k]}" | head -n 1)
  peak=$(sorted "${peaks[k]}" | tail -n 1)
  [ -z "$baseWall" ] && baseWall=$low baseCpu=$cpu
  awk -v n="${names[k]}" -v lo="$low" -v mi="$mid" -v c="$cpu" -v kb="$peak" -v bw="$baseWall" \
    -v bc="$baseCpu" 'BEGIN{ printf "%-26s %7.2f %7.2f %7.2f %7.0f %9.2f %9.2f\n", n, lo, mi, c,
    kb / 1024, lo / (bw > 0 ? bw : 1e-9), c / (bc > 0 ? bc : 1e-9) }'
done

# What the cores deliver at once: two yardstick runs side by side against one alone. A
# machine whose cores share their host gives less than 2.00; threads cannot do better.
together() {
  (cd "$work" && "$yardstick" boxoban > /dev/null & cd "$work" && "$yardstick" boxoban > /dev/null &
    wait)
}
alone=$(sorted "${times[0]}" | head -n 1)
pair=$( { /usr/bin/time -f '%e' bash -c "$(declare -f together); work='$work' yardstick='$yardstick' together"; } 2>&1 | tail -n 1)
awk -v a="$alone" -v p="$pair" 'BEGIN{ printf "Two yardstick runs at once: %.2f s (one alone: %.2f s): the cores deliver %.2f x one core\n", p, a, 2 * a / p }'

[ "$scaling" = 1 ] || exit 0
mapfile -t files < <(cd "$work" && find boxoban -name '*.txt' | LC_ALL=C sort)
total=${#files[@]}

# Reference folders of the first 1/d of the files (links, so nothing is copied).
for d in 16 8 4 2 1; do
  dir="$work/part$d"
  rm -rf "$dir" && mkdir -p "$dir"
  n=$(( (total + d - 1) / d ))
  for ((i = 0; i < n; i++)); do ln -s "$work/${files[$i]}" "$dir/$(printf '%05d' "$i").txt"; done
done

echo
echo "Scaling: plenvik -c${variants[0]:+ ${variants[0]}}, fastest of $runs runs"
printf '%-6s %10s %9s %12s %9s %9s %7s\n' size levels seconds levels/s ns/level peakMB ratio
base=""
for d in 16 8 4 2 1; do
  best="" peak=0
  for ((r = 0; r < runs; r++)); do
    # shellcheck disable=SC2086
    read -r secs _ kb < <(timed "$work/out$d.txt" "$bin" -c "-cpart$d" ${variants[0]})
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; peak=$kb; fi
  done
  levels=$(grep -o 'Total number of levels: [0-9]*' "$work/out$d.txt" | grep -o '[0-9]*$')
  ns=$(awk "BEGIN{printf \"%.0f\", $best * 1e9 / $levels}")
  [ -z "$base" ] && base=$ns
  awk -v d="1/$d" -v l="$levels" -v s="$best" -v ns="$ns" -v kb="$peak" -v b="$base" 'BEGIN{
    printf "%-6s %10d %9.2f %12.0f %9d %9.0f %7.2f\n", d, l, s, l / (s > 0 ? s : 1e-9), ns, kb / 1024, ns / b }'
done
