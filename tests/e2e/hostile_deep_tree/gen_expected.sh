#!/usr/bin/env bash
# Writes args and expected for this case: one "Processing" line per folder level, the
# bottom level duplicating the top one, then the bottom folder named on the command line.
cd "$(dirname "$0")"
deep=Collections
for k in $(seq 1 200); do deep="$deep/d"; done
printf -- '-c\n%s\n' "$deep" > args
{
  printf 'plenvik - finds duplicate Sokoban levels in level collections\nversion 1.0.0\n'
  printf 'Processing Collections\nProcessing Collections\\*.*\n'
  printf 'Reading Collections\\a.txt (1 levels)\n  ***    1 (    1 -    3) is unique\n'
  folder=Collections
  for k in $(seq 1 200); do folder="$folder\\d"; printf 'Processing %s\\*.*\n' "$folder"; done
  printf 'Reading %s\\x.txt (1 levels)\n' "$folder"
  printf '         1 (    2 -    4) ==     1 (    1 -    3) from a.txt\n'
  printf '\nTotal number of levels: 2\nTotal number of unique levels: 1\nTotal number of duplicate levels: 1\n'
  printf 'Processing %s\nProcessing %s\\*.*\nReading %s\\x.txt (1 levels)\n' "$deep" "$deep" "$deep"
  printf '         1 (    2 -    4) ==     1 (    2 -    4) from %s\\x.txt\n' "${folder#Collections\\}"
} > expected
