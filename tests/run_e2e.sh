#!/usr/bin/env bash
# Runs every end-to-end case under the given folder with the given binary.
# A case folder holds:
#   args       the arguments, one per line (optional: no arguments)
#   input/     the tree the tool runs in (copied to a fresh working folder)
#   setup.sh   optional, run in the working folder first (for trees git cannot hold)
#   expected   the whole standard output
#   exit       the exit code (optional, default 0)
#   files/     optional: files the run must leave in the working folder, byte for byte
#   stdout_to  optional: a path standard output goes to instead (e.g. /dev/full); the
#              expected output is then not compared
#   expected_stderr  the whole standard error (optional: absent means it stays empty)
# Prints a diff for every failing case; exits 1 when any case fails.
set -u
bin=$(realpath "$1")
root=$(realpath "$2")
filter=${3:-}
failed=0
count=0
for case_dir in "$root"/*/; do
  name=$(basename "$case_dir")
  [ -n "$filter" ] && [[ "$name" != $filter ]] && continue
  count=$((count + 1))
  work=$(mktemp -d)
  [ -d "$case_dir/input" ] && cp -a "$case_dir/input/." "$work/"
  if [ -f "$case_dir/setup.sh" ]; then
    (cd "$work" && bash "$case_dir/setup.sh") || { echo "FAIL $name: setup failed"; failed=1; }
  fi
  args=()
  if [ -f "$case_dir/args" ]; then
    while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < "$case_dir/args"
  fi
  out="$work/.stdout"
  [ -f "$case_dir/stdout_to" ] && out=$(tr -d '\n' < "$case_dir/stdout_to")
  (cd "$work" && timeout 120 "$bin" "${args[@]}" > "$out" 2> "$work/.stderr")
  code=$?
  want_code=0
  [ -f "$case_dir/exit" ] && want_code=$(tr -d '[:space:]' < "$case_dir/exit")
  ok=1
  if [ ! -f "$case_dir/stdout_to" ] && ! cmp -s "$case_dir/expected" "$work/.stdout"; then
    echo "FAIL $name: standard output differs (expected vs actual):"
    diff -a "$case_dir/expected" "$work/.stdout" | head -n 40
    ok=0
  fi
  want_err=/dev/null
  [ -f "$case_dir/expected_stderr" ] && want_err="$case_dir/expected_stderr"
  if ! cmp -s "$want_err" "$work/.stderr"; then
    echo "FAIL $name: standard error differs (expected vs actual):"
    diff -a "$want_err" "$work/.stderr" | head -n 20
    ok=0
  fi
  if [ "$code" != "$want_code" ]; then
    echo "FAIL $name: exit code $code, expected $want_code"
    ok=0
  fi
  if [ -d "$case_dir/files" ]; then
    while IFS= read -r -d '' f; do
      rel=${f#"$case_dir/files/"}
      if ! cmp -s "$f" "$work/$rel"; then
        echo "FAIL $name: file $rel differs (expected vs actual):"
        diff -a <(od -c "$f") <(od -c "$work/$rel" 2>/dev/null) | head -n 20
        ok=0
      fi
    done < <(find "$case_dir/files" -type f -print0)
  fi
  [ $ok = 1 ] || failed=1
  chmod -R u+rwX "$work" 2>/dev/null
  rm -rf "$work"
done
echo "e2e: $count cases run, $([ $failed = 0 ] && echo all passed || echo some failed)"
exit $failed
