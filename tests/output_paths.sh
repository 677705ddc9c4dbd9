#!/usr/bin/env bash
# Where the run's output files go, through the whole tool:
# - the page into a FIFO is written into it (a reader gets the whole page, the FIFO
#   stays), through a link the file it names is replaced and the link stays, and into a
#   character device node made in the working folder (root only) it stays a device;
#   --html=/dev/stdout on a pipe puts the page on the pipe after the text report;
# - an output path that cannot be created is named with the system's reason before the
#   first file is read, the text report is unchanged and the run exits 2; a write that
#   fails names its reason at the end.
#   tests/output_paths.sh PLENVIK
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'chmod -R u+rwX "$work"; rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
cd "$work"
mkdir -p Collections sub
printf '#####\n#@$.#\n#####\n\n######\n#@$ .#\n# $. #\n######\n' > Collections/a.txt
printf '#####\n#.$@#\n#####\n' > new.txt
"$bin" -c new.txt > plain.txt 2> /dev/null || fail "the plain run failed"

# is_page FILE: a whole page (the page's last line ends it).
is_page() {
  head -c 15 "$1" | grep -q '<!DOCTYPE html>' && tail -n 1 "$1" | grep -q '</body></html>$'
}

# The page into a FIFO, read by a reader as it comes.
mkfifo pipe
timeout 60 cat pipe > from_pipe.html &
reader=$!
timeout 60 "$bin" -c --html=pipe new.txt > report.txt 2> err.txt || fail "FIFO: exit status $?"
wait "$reader"
[ -p pipe ] || fail "FIFO: pipe is no longer a FIFO"
is_page from_pipe.html || fail "FIFO: the reader did not get a whole page"
[ ! -e pipe.tmp ] || fail "FIFO: a temporary file was left"
cmp -s report.txt plain.txt || fail "FIFO: the text report differs"
[ ! -s err.txt ] || fail "FIFO: standard error: $(cat err.txt)"

# Through links: the file named is replaced (also through a link to a link), the links
# stay links, nothing is left beside them.
printf 'old page\n' > sub/page.html
ln -s sub/page.html near
ln -s near far
"$bin" -c --html=far new.txt > /dev/null 2> err.txt || fail "link: exit status $?"
[ -L far ] && [ -L near ] || fail "link: a link was replaced"
[ -f sub/page.html ] && [ ! -L sub/page.html ] || fail "link: sub/page.html is not a file"
is_page sub/page.html || fail "link: sub/page.html holds no page"
ls -A sub | cmp -s - <(echo page.html) || fail "link: sub holds $(ls -A sub)"
[ ! -e far.tmp ] && [ ! -e near.tmp ] || fail "link: a temporary file beside the link"
[ ! -s err.txt ] || fail "link: standard error: $(cat err.txt)"

# /dev/stdout on a pipe: the text report and then the page on the same pipe.
"$bin" -c --html=/dev/stdout new.txt 2> err.txt | cat > both.txt
[ "${PIPESTATUS[0]}" = 0 ] || fail "/dev/stdout: exit status ${PIPESTATUS[0]}"
head -c "$(stat -c %s plain.txt)" both.txt | cmp -s - plain.txt ||
  fail "/dev/stdout: the text report does not come first"
tail -c +"$(($(stat -c %s plain.txt) + 1))" both.txt > stdout_page.html
is_page stdout_page.html || fail "/dev/stdout: no whole page after the text report"
[ ! -s err.txt ] || fail "/dev/stdout: standard error: $(cat err.txt)"

# Device nodes made here: the null device takes the page and stays a device; the full
# device stays one too, and the failed write is told with its reason.
if [ "$(id -u)" = 0 ]; then
  mknod null c 1 3
  mknod full c 1 7
  "$bin" -c --html=null new.txt > /dev/null 2> err.txt || fail "null device: exit status $?"
  [ -c null ] || fail "null device: no longer a character device"
  [ ! -e null.tmp ] || fail "null device: a temporary file was left"
  [ ! -s err.txt ] || fail "null device: standard error: $(cat err.txt)"
  "$bin" -c --html=full new.txt > report.txt 2> err.txt
  code=$?
  [ "$code" = 2 ] || fail "full device: exit status $code, expected 2"
  [ -c full ] || fail "full device: no longer a character device"
  cmp -s report.txt plain.txt || fail "full device: the text report differs"
  echo 'plenvik: cannot write the HTML report <full>: No space left on device' |
    cmp -s - err.txt || fail "full device: standard error: $(cat err.txt)"
else
  echo "output paths: device nodes skipped (mknod needs root)"
fi

# Paths that cannot be created. Standard output unbuffered, so that the merged output
# shows the error line where it was written: before the first file is read.
touch plainfile
mkdir ro
cases=(
  "--json=Collections|cannot create the JSON report <Collections>: Is a directory"
  "--html=Collections|cannot create the HTML report <Collections>: Is a directory"
  "--html=sub/|cannot create the HTML report <sub/>: Is a directory"
  "-uCollections/no/x|cannot create the extract file <Collections/no/x>: No such file or directory"
  "-Uplainfile/x|cannot create the extract file <plainfile/x>: Not a directory"
  "--json=/proc/x|cannot create the JSON report </proc/x>: No such file or directory"
  "--html=/proc/x|cannot create the HTML report </proc/x>: No such file or directory"
  "--html=plainfile/x.html|cannot create the HTML report <plainfile/x.html>: Not a directory"
)
# Permission is not denied to root.
if [ "$(id -u)" != 0 ]; then
  chmod a-w ro
  cases+=("--html=ro/page.html|cannot create the HTML report <ro/page.html>: Permission denied"
    "--json=ro/r.jsonl|cannot create the JSON report <ro/r.jsonl>: Permission denied")
fi
for c in "${cases[@]}"; do
  arg=${c%%|*}
  want="plenvik: ${c#*|}"
  # stdbuf preloads a library, which the AddressSanitizer build must be told to allow.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    stdbuf -o0 "$bin" -c "$arg" new.txt > merged.txt 2>&1
  code=$?
  "$bin" -c "$arg" new.txt > report.txt 2> err.txt
  [ "$code" = 2 ] || fail "$arg: exit status $code, expected 2"
  echo "$want" | cmp -s - err.txt || fail "$arg: standard error: $(cat err.txt)"
  error_line=$(grep -n -F -x -- "$want" merged.txt | head -n 1 | cut -d: -f1)
  reading_line=$(grep -n '^Reading ' merged.txt | head -n 1 | cut -d: -f1)
  [ -n "$error_line" ] && [ -n "$reading_line" ] && [ "$error_line" -lt "$reading_line" ] ||
    fail "$arg: the error is not told before the first file is read"
  # The extract option adds its specified line to the report; nothing else changes.
  grep -v '^Can not create <' report.txt | cmp -s - plain.txt || fail "$arg: the text report differs"
done
[ -z "$(find . -name '*.tmp')" ] || fail "temporary files left: $(find . -name '*.tmp')"

[ $failed = 0 ] && echo "output paths: all passed"
exit $failed
