#!/usr/bin/env bash
# Speed of --variants against the plain run, side by side: plenvik -c on a reference
# folder, alternating the plain run with --variants=K for each K given, `runs` times
# over; prints each command's fastest wall and cpu seconds, its peak resident memory and
# the ratios to the plain run. Then the variant index alone (variant_index_bench, one
# thread) on the same folder: pairs per distance, largest buckets, time and memory.
#
#   bench/variants.sh [-r RUNS] [-c CPUS] FOLDER [K ...]      (default K: 1 2)
#
# -c runs every command on those processors alone (taskset's list, e.g. 0,1), so that a
# machine with more of them measures as the two-processor build machine does; plenvik's
# default of --jobs follows them.
#
# FOLDER is read in place, e.g. ../shared/levels, or the unpacked Boxoban corpus of
# bench/setup.sh (${TMPDIR:-/tmp}/plenvik-bench/boxoban). Times on a shared machine
# drift; the ratios of runs taken side by side drift far less.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3
pin=()
while getopts r:c: option; do
  case $option in
    r) runs=$OPTARG ;;
    c) pin=(taskset -c "$OPTARG") ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
folder=$(realpath "$1")
shift
ks=("$@")
[ ${#ks[@]} -gt 0 ] || ks=(1 2)

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLENVIK_TESTS=OFF -DPLENVIK_BENCH=ON > /dev/null
cmake --build build-bench -j2 --target plenvik variant_index_bench > /dev/null
bin=$(realpath build-bench/plenvik)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# timed CMD...: prints "wall cpu peakKB" of one run (cpu: user + system).
timed() {
  "${pin[@]}" /usr/bin/time -o "$work/time.txt" -f '%e %U %S %M' "$@" > /dev/null 2> /dev/null || true
  tail -n 1 "$work/time.txt" | awk '{print $1, $2 + $3, $4}'
}

# Each K twice: the listing alone, which matches no level (no output shows the duplicate
# search's verdicts), and the listing with the progress line (sent to /dev/null), whose
# last line counts the duplicates: the duplicate search and the variant search both.
names=(plain)
options=("--no-progress")
for k in "${ks[@]}"; do
  names+=("--variants=$k" "--variants=$k +dups")
  options+=("--no-progress --variants=$k" "--progress --variants=$k")
done
declare -a walls cpus peaks
for ((r = 0; r < runs; r++)); do
  for ((i = 0; i < ${#names[@]}; i++)); do
    read -r -a extra <<< "${options[i]}"
    read -r wall cpu kb < <(timed "$bin" -c "-c$folder" --quiet "${extra[@]}")
    walls[i]+="$wall "
    cpus[i]+="$cpu "
    peaks[i]+="$kb "
  done
done
echo "plenvik -c on $folder, $runs alternating runs each (fastest; ratios to the plain run)"
printf '%-20s %8s %8s %8s %8s %8s %8s\n' command wall_s cpu_s peakMB wall_x cpu_x mem_x
least() { tr ' ' '\n' <<< "$1" | grep . | sort -g | head -n 1; }
most() { tr ' ' '\n' <<< "$1" | grep . | sort -g | tail -n 1; }
bw=$(least "${walls[0]}") bc=$(least "${cpus[0]}") bm=$(most "${peaks[0]}")
for ((i = 0; i < ${#names[@]}; i++)); do
  awk -v n="${names[i]}" -v w="$(least "${walls[i]}")" -v c="$(least "${cpus[i]}")" \
    -v m="$(most "${peaks[i]}")" -v bw="$bw" -v bc="$bc" -v bm="$bm" 'BEGIN{
    printf "%-20s %8.2f %8.2f %8.0f %8.2f %8.2f %8.2f\n", n, w, c, m / 1024, w / (bw > 0 ? bw : 1e-9),
      c / (bc > 0 ? bc : 1e-9), m / (bm > 0 ? bm : 1e-9) }'
done

for k in "${ks[@]}"; do
  echo
  "${pin[@]}" /usr/bin/time -f 'index alone: %e s wall, %U s user, %M KB peak' \
    build-bench/variant_index_bench "$k" "$folder"
done
