#!/usr/bin/env bash
# Compares every output of two plenvik binaries over the same input under many option
# sets: standard output, standard error, exit status, and the files a run writes (JSON,
# HTML page, extract files). For refactors and speed work that must change no byte.
#
#   bench/compare_outputs.sh OLD_BINARY NEW_BINARY [LEVELS_DIR]
#
# LEVELS_DIR (default ../shared/levels) is the reference folder; two of its
# sub-folders are also named, so the check phase runs too. Prints one line per option
# set and exits 1 when any output differs.
set -uo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
levels=$(realpath "${3:-$(dirname "$0")/../../shared/levels}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ref=$levels
named=("$ref/microban" "$ref/original")

sets=(
  "-c" "-C" "-c -m" "-C -m" "-c -b" "-c -t" "-c -E" "-c -i" "-c -T3" "-c -*" "-c -="
  "-c -0" "-c -d" "-c -D" "-c -n" "-c -N" "-C -0" "-c --quiet" "--jobs=1 -c"
  "--ids" "--ids -b" "--ids -T"
  "-c --json=@/out.jsonl" "-C --json=@/out.jsonl" "-c -m --json=-"
  "-c --html=@/page.html" "-C -m --html=@/page.html"
  "-u@/unique.txt" "-U@/unique.txt" "-l@/dups.txt" "-c -m -l@/dups.txt"
)
status=0
for set in "${sets[@]}"; do
  for side in old new; do
    # Both sides write to the same place, so the paths they print are the same.
    dir=$work/out
    rm -rf "$dir" "$work/$side"
    mkdir -p "$dir"
    bin=$old
    [ $side = new ] && bin=$new
    # shellcheck disable=SC2086
    args=(${set//@/$dir})
    if [[ $set == --ids* ]]; then
      (cd "$work" && "$bin" "${args[@]}" "${named[@]}" > "$dir/stdout" 2> "$dir/stderr")
    else
      (cd "$work" && "$bin" "${args[@]}" "-c$ref" "${named[@]}" > "$dir/stdout" 2> "$dir/stderr")
    fi
    echo $? > "$dir/status"
    # The page names the time it was made.
    [ -f "$dir/page.html" ] && sed -i 's/[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]\(:[0-9][0-9]\)\?/TIME/g' "$dir/page.html"
    mv "$dir" "$work/$side"
  done
  if diff -r -q "$work/old" "$work/new" > /dev/null; then
    printf 'same     %s\n' "$set"
  else
    printf 'DIFFERS  %s\n' "$set"
    diff -r "$work/old" "$work/new" | head -5
    status=1
  fi
done
exit $status
