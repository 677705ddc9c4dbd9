#!/usr/bin/env bash
# HTML report benchmark: `plenvik -c --html=FILE` with all of the Boxoban corpus as the
# reference folder. Prints the run's CPU seconds (user and system) without and with the
# page, its peak memory, the page's size,
# what it draws and lists, and its load time in headless Chromium (from the request until
# the first frames after the load event are drawn).
#   bench/html_page.sh [corpus.tar.xz] [runs]
# The corpus is unpacked once under ${TMPDIR:-/tmp}/plenvik-bench. Each figure is the
# fastest of `runs` runs (default 3). Needs Node.js, npm and Chromium (scripts/setup.sh
# test); installs the browser test's npm packages when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
archive=${1:-../shared/levels/bench/boxoban-full.tar.xz}
runs=${2:-3}
work=${TMPDIR:-/tmp}/plenvik-bench

source bench/setup.sh
if [ ! -f tests/browser/node_modules/playwright-core/package.json ]; then
  (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
fi
page=$work/boxoban.html

# cpu ARGS...: CPU seconds and peak KB of the fastest of `runs` runs of the tool in $work.
cpu() {
  local best="" peak=0 out secs
  for ((r = 0; r < runs; r++)); do
    out=$( { cd "$work" && /usr/bin/time -f '%U %S %M' "$bin" "$@" > /dev/null; } 2>&1 | tail -n 1)
    secs=$(awk '{print $1 + $2}' <<< "$out")
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs peak=${out##* }; fi
  done
  echo "$best $peak"
}

read -r plain plainKb < <(cpu -c -cboxoban)
read -r with withKb < <(cpu -c -cboxoban --html="$page")
bytes=$(stat -c %s "$page")
drawings=$(grep -o '<svg class="lv"' "$page" | wc -l)
rows=$(grep -o '<tr class="trow"' "$page" | wc -l)

best=""
for ((r = 0; r < runs; r++)); do
  ms=$(node tests/browser/check_page.mjs "$page" '{"clickCanonical": false}' |
    sed -n 's/.*loaded in \([0-9]*\) ms.*/\1/p')
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done

printf 'run without --html   %8.2f s CPU, %d MB peak\n' "$plain" $((plainKb / 1024))
printf 'run with --html      %8.2f s CPU, %d MB peak\n' "$with" $((withKb / 1024))
printf 'page size            %8.1f MB (%d bytes)\n' "$(awk "BEGIN{print $bytes / 1e6}")" "$bytes"
printf 'drawings             %8d (canonical forms included)\n' "$drawings"
printf 'text rows            %8d\n' "$rows"
printf 'load time            %8d ms\n' "$best"
