#!/usr/bin/env bash
# Real collections that hold the same levels, written by different hands: checking one
# against a reference folder holding the other must report every level as a duplicate
# of the right level. Skips (exit status 77) when the shared collections are not there.
set -u
bin=$(realpath "$1")
levels=$(realpath -m "$2")
if [ ! -d "$levels/microban" ]; then echo "real pairs: no collections at $levels, skipped"; exit 77; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# run REFERENCE-FILE NAMED-PATH: prints the first report line of every named level as
# "file-or-blank level stored-level" ("unique" in the third field for a unique level).
run() {
  rm -rf "$work/Collections" && mkdir "$work/Collections" && cp "$1" "$work/Collections/"
  (cd "$work" && "$bin" "$2") | awk '
    /^Reading / { file = $2; sub(/.*[\\\/]/, "", file); sub(/ .*/, "", file) }
    /^ +[0-9]+ \( *[0-9]+ - *[0-9]+\) (==|~=) / { n = $1; sub(/^.*\) (==|~=) +/, ""); print file, n, $1 + 0 }
    /is unique$/ { print file, $2, "unique" }'
}

# expect NAME CONDITION-AWK REFERENCE NAMED: every line must satisfy the condition.
expect() {
  local name=$1 cond=$2 want=$3
  local got bad
  got=$(run "$4" "$5")
  bad=$(printf '%s\n' "$got" | awk "!($cond)" | head -n 3)
  count=$(printf '%s\n' "$got" | awk "$cond" | wc -l)
  if [ -n "$bad" ] || [ "$count" != "$want" ]; then
    echo "FAIL $name: $count of $want levels as expected; first others:"; printf '%s\n' "$bad"
    failed=1
  else
    echo "ok   $name: $count levels"
  fi
}

L=$levels
expect "microban, two editions" '$2 == $3' 155 \
  "$L/microban/allenc256_microban.txt" "$L/microban/c-soko_microban.txt"
expect "minicosmos, one file per level" '$1 == $3 ".txt" && $2 == 1' 40 \
  "$L/cosmos/allenc256_MiniCosmos.txt" "$L/cosmos/martin-t_aymeric-minicosmos"
expect "sokogen, two editions" '$2 == $3' 78 \
  "$L/sokogen/allenc256_sokogen-990602.txt" "$L/bench/retroban/Sokogen-990602Levels.xsb"
expect "a collection against itself" '$3 != "unique"' 50 \
  "$L/jsoko/Chrysalis_Collection_05.sok" "$L/jsoko/Chrysalis_Collection_05.sok"
exit $failed
