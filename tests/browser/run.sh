#!/usr/bin/env bash
# Browser test of the HTML report: makes the pages of a few runs with the built tool and
# loads each in headless Chromium (check_page.mjs), checking its DOM; takes the
# screenshot of the example run's page (docs/html-report.png is a copy of it) and of the
# example pack's Variants section (docs/variants-section.png).
#   tests/browser/run.sh PLENVIK OUT_DIR
# Installs what it needs when it is missing: Node.js, npm and Chromium through
# scripts/setup.sh, the npm packages from the committed package-lock.json.
set -euo pipefail
tool=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if ! command -v node > /dev/null || ! command -v npm > /dev/null ||
  [ ! -x "${CHROMIUM:-/usr/bin/chromium}" ]; then
  "$root/scripts/setup.sh" test
fi
for need in node npm "${CHROMIUM:-/usr/bin/chromium}"; do
  if ! command -v "$need" > /dev/null; then
    echo "FAIL: the browser test needs $need (Debian packages nodejs, npm, chromium)"
    exit 1
  fi
done
if [ ! -f "$here/node_modules/playwright-core/package.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# check NAME EXPECT_JSON [SCREENSHOT]: $work/NAME/page.html is loaded at the end, with
# the other pages in one browser.
pages=()
check() {
  pages+=("$work/$1/page.html" "$2" ${3:+"$3"})
}
# run NAME ARGS...: runs the tool in $work/NAME; the text report goes to report.txt.
run() {
  local name=$1
  shift
  (cd "$work/$name" && "$tool" "$@" > report.txt) || {
    echo "FAIL $name: plenvik exited with $?"
    failed=1
  }
}

# The example library: every kind of row. Drawings: three duplicate rows of two levels,
# each with both canonical forms, one invalid level and five unique ones. In the legend
# the man on a target does not look like the man on the floor.
mkdir -p "$work/example"
cp -a "$root/examples/." "$work/example/"
run example -c --html=page.html new-levels.txt
check example '{"counts": {"svg.lv": 18, ".row.dup": 3, "details.canon": 3,
  ".grid.unique figure": 5, ".grid.invalid figure": 1, ".lv.note": 0, "tr.frow": 3,
  "svg.bar": 3, "p.cap": 0}, "screenshotOpen": true,
  "distinct": [["p.keys circle.m", "p.keys circle.M"]]}' "$out/example.png"

# -0 and -= hide lines of the text report, nothing of the page.
mkdir -p "$work/hidden"
cp -a "$root/examples/." "$work/hidden/"
run hidden -c -0 -= --html=page.html new-levels.txt
check hidden '{"counts": {"svg.lv": 18, ".row.dup": 3, ".grid.unique figure": 5,
  ".grid.invalid figure": 1}}'

# Hostile text: a reference file named like markup holding a level titled like markup
# (and a title in Windows-1252), matched by a named level, so that the file name and the
# title read back both show.
mkdir -p "$work/hostile/Collections"
level=$'#######\n#@ $ .#\n#######\n'
other=$'######\n#@   #\n# $$ #\n# .. #\n######\n'
name='<img src=x onerror=alert(2)>.sok'
printf '%sTitle: </svg><script>alert(1)</script>\n\n%sTitle: caf\xe9 <b>\n' "$level" "$other" \
  > "$work/hostile/Collections/$name"
printf '%s' "$level" > "$work/hostile/new.txt"
run hostile -c --html=page.html new.txt
check hostile '{"counts": {".row.dup": 1, "svg.lv": 6, ".lv.note": 0},
  "texts": ["</svg><script>alert(1)</script>", "<img src=x onerror=alert(2)>.sok",
            "café <b>"]}'

# Hostile text past the drawing cap (lowered to two drawings): the first row is drawn,
# the others are text rows that carry the named level's title and the matched file's
# name; the reference folder, stored without -c, shows no unique and duplicate counts
# (which would read as "nothing unique") but says it was not compared; in a combined run the group rows say which level of which file each member was
# measured against, drawn and past the cap. Injected markup would make an element the
# page never writes, which fails the check.
mkdir -p "$work/past_cap/Collections" "$work/groups_cap/Collections"
other2=$'#######\n#@    #\n# $$$ #\n# ... #\n#######\n'
printf '%sTitle: <img src=x onerror=alert(3)>\n\n%sTitle: two\n' "$level" "$other" \
  > "$work/past_cap/Collections/$name"
printf '%sTitle: <img src=x onerror=alert(4)>\n\n' "$level" "$other" "$level" \
  > "$work/past_cap/new.txt"
PLENVIK_TEST_HTML_DRAWINGS=2 run past_cap --html=page.html new.txt
check past_cap '{"counts": {".row.dup": 1, "table.dups tr.trow": 3,
  "table.totals td[title=\"stored, not compared (no -c)\"]": 2},
  "texts": ["<img src=x onerror=alert(4)>", "<img src=x onerror=alert(2)>.sok"]}'
printf '%s\n%s\n%s\n' "$level" "$other" "$other2" > "$work/groups_cap/Collections/$name"
printf '%s\n%s\n%s\n' "$level" "$other" "$other2" > "$work/groups_cap/Collections/z.txt"
PLENVIK_TEST_HTML_DRAWINGS=2 run groups_cap -C --html=page.html
check groups_cap '{"counts": {".row.group": 1, "tr.trow": 4},
  "texts": ["measured against level 1 (lines 1\u20133) of Collections/<img src=x onerror=alert(2)>.sok",
            "level 2 of Collections/<img src=x onerror=alert(2)>.sok"]}'

# Long names wrap between their words, not inside one, in the table of files, the file
# headings and the table of rows past the cap; a name with no space at all wraps where
# it must, so the page stays as wide as the window.
mkdir -p "$work/names/Collections"
words='The complete levels of a prolific author collected over many years with every'
words+=' variant and draft kept in one long file name'
nospace=$(printf 'x%.0s' {1..150})
printf '%s\n%s\n' "$level" "$other" > "$work/names/Collections/$words.txt"
printf '%s\n%s\n' "$level" "$other" > "$work/names/$nospace.txt"
printf '%s\n%s\n' "$level" "$other" > "$work/names/new.txt"
PLENVIK_TEST_HTML_DRAWINGS=2 run names -c --html=page.html new.txt "$nospace.txt"
check names '{"counts": {"td.path": 3, "table.dups tr.trow": 3},
  "wholeWords": ["td.path", "h3.path", "table.dups td"]}'

# Combined reference report: one row per group, each member with its mark.
mkdir -p "$work/combined"
cp -a "$root/tests/e2e/report_combined/input/." "$work/combined/"
run combined -C --html=page.html x.txt
check combined '{"counts": {".row.group": 2, ".row.dup": 1, "svg.lv": 22,
  ".row.group .match": 3, ".row.dup .match": 3}}'

# Level problems: the words under each drawing, the problem squares ringed (one path per
# drawing with such squares, and the legend's), every man drawn (the level with two).
# The page and the JSON report of the same run tell the same: every problem of the JSON
# report is on the page, and as many levels have problems on both.
mkdir -p "$work/problems"
cp -a "$root/tests/e2e/problems_list/input/." "$work/problems/"
run problems -c --html=page.html --json=report.jsonl submission.txt more
json_problems=$(python3 -c '
import json, sys
levels = [r for r in map(json.loads, open(sys.argv[1])) if r["type"] == "level" and r["problems"]]
print(json.dumps({"levels": len(levels), "words": [w for r in levels for w in r["problems"]]}))
' "$work/problems/report.jsonl")
check problems '{"counts": {".probs": 8, "path.x": 6, "svg.lv": 24},
  "json": '"$json_problems"',
  "texts": ["several men (2; the search used row 3 column 3)", "frozen box (4 boxes)",
            "box out of reach (1 box), target out of reach (1 target)", "no person"],
  "figures": [{"caption": "several men (2;", "counts": {"circle.m": 2, "path.x": 0}},
              {"caption": "open (the man reaches", "counts": {"path.x": 1}},
              {"caption": "frozen box (4 boxes)", "counts": {"path.x": 1}},
              {"caption": "box in a dead corner", "counts": {"path.x": 1}}]}'

# The drawing cap spread over the files of a library read with -c: the first file has
# more duplicates than the cap draws, yet each of the three files with duplicates gets
# a drawn row (its first), the others listed as text. room W H: a room W squares wide
# and H high, each size a level of its own.
room() {
  local wall floor r
  wall=$(printf '%*s' $(($1 + 2)) '')
  floor=$(printf '%*s' "$1" '')
  echo "${wall// /#}"
  echo "#@\$.${floor:3}#"
  for ((r = 1; r < $2; r++)); do echo "#$floor#"; done
  printf '%s\n\n' "${wall// /#}"
}
mkdir -p "$work/spread/Collections"
for size in "3 2" "3 2" "4 2" "4 2" "5 2" "5 2" "3 3" "3 3" "4 3" "4 3"; do
  room $size
done > "$work/spread/Collections/a.txt"
for size in "5 3" "5 3" "3 4" "3 4" "4 4" "4 4"; do room $size; done > "$work/spread/Collections/b.txt"
for size in "5 4" "3 5"; do room $size; done > "$work/spread/Collections/c.txt"
for size in "4 5" "4 5"; do room $size; done > "$work/spread/Collections/d.txt"
PLENVIK_TEST_HTML_DRAWINGS=6 run spread -c --html=page.html
check spread '{"counts": {"section.file": 4, ".row.dup": 3, "table.dups tr.trow": 6,
  "section.file:has(.row.dup)": 3, "section.file:has(table.dups):not(:has(.row.dup))": 0,
  "p.cap": 1}}'

# Variants: the example pack examples/new-pack.txt against the example collection. Its
# levels 1 and 2 are reference level 2 mirrored with one more box and target, and turned
# a quarter with a wall moved; level 4 is level 3 with the man in the other room; level 5
# a duplicate. Each pair is drawn twice over the same squares, the changes outlined on
# both; the screenshot of the section is docs/variants-section.png.
pairs='"pairs": [
  {"caption": "~0 the man starts in another room", "changes": []},
  {"caption": "~2 one more box and target", "changes": [[2, 3], [3, 3]]},
  {"caption": "~2 a wall moved", "changes": [[5, 3], [6, 3]]}]'
for name in variants variants_cap plain_pack; do
  mkdir -p "$work/$name"
  cp -a "$root/examples/." "$work/$name/"
done
run variants --variants --html=page.html new-pack.txt
check variants "{\"counts\": {\"#variants\": 1, \"figure.pair svg.lv\": 6, \".row.dup\": 1,
  \"table.vars\": 0, \".key\": 9}, \"variantCounts\": [1, 0, 2], $pairs,
  \"texts\": [\"Step, mirrored, one more box and target\", \"Collections/classics.txt\"],
  \"screenshotOf\": \"#variants\"}" "$out/variants.png"
# Pairs count against the cap after the duplicates: four drawings are the duplicate row's
# two and the first pair's two; the other pairs are listed as text, no unique level drawn.
PLENVIK_TEST_HTML_DRAWINGS=4 run variants_cap --variants --html=page.html new-pack.txt
check variants_cap '{"counts": {".row.dup": 1, "figure.pair": 1, "table.vars tr.trow": 2,
  ".grid.unique figure": 0, "p.cap": 1}, "variantCounts": [1, 0, 2],
  "pairs": [{"caption": "~0 the man starts in another room", "changes": []}]}'
# The text report on standard output is the same with --variants; without it the page
# has no Variants part at all.
run plain_pack --html=page.html new-pack.txt
check plain_pack '{"counts": {"#variants": 0, "table.vcounts": 0, ".key": 8, ".row.dup": 1}}'
if ! cmp -s "$work/variants/report.txt" "$work/plain_pack/report.txt"; then
  echo "FAIL: the text report differs with --variants"
  failed=1
fi

# The page changes nothing else the run writes: the text report, the JSON report (but
# for its first record, which lists the arguments) and the extract file are the same
# bytes with and without --html, also when the page goes into the reference folder.
for with in 0 1; do
  mkdir -p "$work/same$with"
  cp -a "$root/examples/." "$work/same$with/"
  html=()
  [ $with = 1 ] && html=(--html=Collections/page.html)
  run same$with -c -* -m -uunique.txt --json=report.jsonl "${html[@]}" new-levels.txt
  sed -i 1d "$work/same$with/report.jsonl"
done
for output in report.txt report.jsonl unique.txt; do
  if ! cmp "$work/same0/$output" "$work/same1/$output"; then
    echo "FAIL: $output differs with --html"
    failed=1
  fi
done
[ -f "$work/same1/Collections/page.html" ] || { echo "FAIL: no page beside the other reports"; failed=1; }
if ! (cd "$work/combined" && "$tool" -C x.txt | cmp -s - report.txt); then
  echo "FAIL: the combined run's text report differs with --html"
  failed=1
fi

node "$here/check_page.mjs" "${pages[@]}" || failed=1
exit $failed
