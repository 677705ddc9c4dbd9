#!/usr/bin/env bash
# Runs the end-to-end cases with the Windows build of the tool under Wine:
#   tests/run_e2e_windows.sh PLENVIK_EXE WINE_PREFIX CASES_FOLDER... [-- FILTER]
# The cases are those of tests/run_e2e.sh (same folder layout), with their expected
# outputs turned to the Windows form here instead of kept twice:
#   - arguments: every '/' becomes '\' (a Windows user types backslashes; a path named on
#     the command line is printed as typed, and a walk joins with '\');
#   - standard output and error: every '/' becomes '\' ("\\" inside a JSON line), and
#     every line feed of a text line becomes CR LF (JSON Lines stay LF);
#   - files/: '/' becomes '\' the same way, line ends are left as they are (the extract
#     file ends lines in CR LF on every host, the JSON report in LF); a file named in
#     the case's `windows-files-as-is` (one name a line) is compared unchanged.
# A case folder holding `windows-form` has its expected outputs in the Windows form
# already (the Windows-only cases): nothing is turned. A case folder holding
# `skip-windows` is not run; the file says why, and the runner lists it.
# The case's setup.sh runs on the Linux side; it finds the Wine command in $WINE and the
# prefix in $WINEPREFIX (for `"$WINE" attrib +h NAME` and drive letters).
set -u
exe=$(realpath "$1")
mkdir -p "$2"
export WINEPREFIX
WINEPREFIX=$(realpath "$2")
shift 2
roots=()
filter=
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then filter=${2:-}; break; fi
  roots+=("$(realpath "$1")")
  shift
done

# Debian installs the 64-bit loader outside PATH; `wine` starts it for a 64-bit program.
WINE=$(command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } ||
  command -v wine) || { echo "e2e windows: no Wine found" >&2; exit 1; }
WINESERVER=$(command -v wineserver || { [ -x /usr/lib/wine/wineserver ] && echo /usr/lib/wine/wineserver; }) ||
  { echo "e2e windows: no wineserver found" >&2; exit 1; }
export WINE
# Wine's own messages stay off standard error, except its heap checks: freed blocks are
# filled and a bad free or a damaged block is reported, which fails the case (and the
# report is taken out of standard error before it is compared). Names reach Windows as
# UTF-8 decodes them.
export WINEDEBUG=-all,warn+heap,err+heap LC_ALL=C.UTF-8

# The first start of a prefix creates it (tens of seconds); a server kept running for
# the whole run spares each case Wine's start-up.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  start=$(date +%s)
  "$WINE" wineboot -i > /dev/null 2>&1
  echo "e2e windows: Wine prefix created in $(($(date +%s) - start)) s"
fi
"$WINESERVER" -p
trap '"$WINESERVER" -k 2> /dev/null' EXIT

# windows_form FILE TEXT: the expected bytes in the Windows form (see above); TEXT 1
# turns line ends of text lines too.
windows_form() {
  perl -e '
    my $text = shift;
    local $/ = "\n";
    while (my $line = <STDIN>) {
      if ($line =~ /^\{/) { $line =~ s{/}{\\\\}g; }
      else { $line =~ s{/}{\\}g; $line =~ s/\n$/\r\n/ if $text; }
      print $line;
    }' "$2" < "$1"
}

# run_case CASE_DIR NAME: runs one case, prints what differs; fails when anything does.
run_case() {
  local case_dir=$1 name=$2
  ok=1
  convert=1
  [ -f "$case_dir/windows-form" ] && convert=0
  work=$(mktemp -d)
  want=$(mktemp -d)
  [ -d "$case_dir/input" ] && cp -a "$case_dir/input/." "$work/"
  if [ -f "$case_dir/setup.sh" ]; then
    (cd "$work" && bash "$case_dir/setup.sh") || { echo "FAIL $name: setup failed"; ok=0; }
  fi
  args=()
  if [ -f "$case_dir/args" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
      [ $convert = 1 ] && line=${line//\//\\}
      args+=("$line")
    done < "$case_dir/args"
  fi
  if [ $convert = 1 ]; then
    windows_form "$case_dir/expected" 1 > "$want/expected"
    [ -f "$case_dir/expected_stderr" ] && windows_form "$case_dir/expected_stderr" 1 > "$want/expected_stderr"
  else
    cp "$case_dir/expected" "$want/expected"
    [ -f "$case_dir/expected_stderr" ] && cp "$case_dir/expected_stderr" "$want/expected_stderr"
  fi
  out="$work/.stdout"
  [ -f "$case_dir/stdout_to" ] && out=$(tr -d '\n' < "$case_dir/stdout_to")
  began=$(date +%s%N)
  (cd "$work" && timeout 300 "$WINE" "$exe" "${args[@]}" > "$out" 2> "$work/.stderr")
  code=$?
  heap=$(grep -a -E '^[0-9a-f]+:(warn|err):heap:' "$work/.stderr")
  if [ -n "$heap" ]; then
    grep -a -v -E '^[0-9a-f]+:(warn|err):heap:' "$work/.stderr" > "$work/.stderr.kept"
    mv "$work/.stderr.kept" "$work/.stderr"
  fi
  [ -n "${E2E_TIMES:-}" ] && echo "time $name $((($(date +%s%N) - began) / 1000000)) ms"
  want_code=0
  [ -f "$case_dir/exit" ] && want_code=$(tr -d '[:space:]' < "$case_dir/exit")
  if [ -n "$heap" ]; then
    echo "FAIL $name: Wine's heap checks reported damage:"
    printf '%s\n' "$heap" | sort | uniq -c | head -n 5
    ok=0
  fi
  if [ ! -f "$case_dir/stdout_to" ] && ! cmp -s "$want/expected" "$work/.stdout"; then
    echo "FAIL $name: standard output differs (expected vs actual):"
    diff -a "$want/expected" "$work/.stdout" | head -n 40
    ok=0
  fi
  if [ -f "$want/expected_stderr" ] && ! cmp -s "$want/expected_stderr" "$work/.stderr"; then
    echo "FAIL $name: standard error differs (expected vs actual):"
    diff -a "$want/expected_stderr" "$work/.stderr" | head -n 20
    ok=0
  fi
  if [ "$code" != "$want_code" ]; then
    echo "FAIL $name: exit code $code, expected $want_code"
    ok=0
  fi
  if [ -d "$case_dir/files" ]; then
    while IFS= read -r -d '' f; do
      rel=${f#"$case_dir/files/"}
      expected_file=$f
      if [ $convert = 1 ] && ! grep -qxF "$rel" "$case_dir/windows-files-as-is" 2> /dev/null; then
        expected_file=$want/file
        windows_form "$f" 0 > "$expected_file"
      fi
      if ! cmp -s "$expected_file" "$work/$rel"; then
        echo "FAIL $name: file $rel differs (expected vs actual):"
        diff -a <(od -c "$expected_file") <(od -c "$work/$rel" 2> /dev/null) | head -n 20
        ok=0
      fi
    done < <(find "$case_dir/files" -type f -print0)
  fi
  chmod -R u+rwX "$work" 2> /dev/null
  rm -rf "$work" "$want"
  [ $ok = 1 ]
}

failed=0
count=0
skipped=()
for root in "${roots[@]}"; do
  for case_dir in "$root"/*/; do
    case_dir=${case_dir%/}
    name=$(basename "$case_dir")
    [ -n "$filter" ] && [[ "$name" != $filter ]] && continue
    if [ -f "$case_dir/skip-windows" ]; then
      skipped+=("$name: $(head -n 1 "$case_dir/skip-windows")")
      continue
    fi
    count=$((count + 1))
    # Wine now and then loses the output of a program that ends at once (seen on a cold
    # start, never twice in a row): a failed case runs once more, and its first failure
    # is shown either way, so that a fault of the tool's fails both runs.
    if first=$(run_case "$case_dir" "$name"); then
      [ -n "$first" ] && printf '%s\n' "$first"
    else
      printf '%s\n' "$first" | sed 's/^/e2e windows: first run: /'
      if run_case "$case_dir" "$name"; then
        echo "e2e windows: $name passed when run again"
      else
        failed=1
      fi
    fi
  done
done
for line in "${skipped[@]}"; do echo "e2e windows: skipped $line"; done
echo "e2e windows: $count cases run, ${#skipped[@]} skipped," \
  "$([ $failed = 0 ] && echo all passed || echo some failed)"
exit $failed
