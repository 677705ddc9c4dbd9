#!/usr/bin/env bash
# Writes expected for this case: one "Reading" line per file in name order; each level
# after the first duplicates the one stored just before it.
cd "$(dirname "$0")"
{
  printf 'plenvik - finds duplicate Sokoban levels in level collections\nversion 1.0.0\n'
  printf 'Processing Collections\nProcessing Collections/*.*\n'
  for n in $(seq 0 9999); do
    if [ $((n % 1000)) = 0 ]; then
      printf 'Reading Collections/f%05d.txt (1 levels)\n' "$n"
      if [ "$n" = 0 ]; then
        printf '  ***    1 (    1 -    3) is unique\n'
      else
        printf '         1 (    1 -    3) ==     1 (    1 -    3) from f%05d.txt\n' $((n - 1000))
      fi
    else
      printf 'Reading Collections/f%05d.txt (0 levels)\n' "$n"
    fi
  done
  printf '\nTotal number of levels: 10\nTotal number of unique levels: 1\nTotal number of duplicate levels: 9\n'
  printf 'Processing Collections/f0*000.txt\n'
  for n in $(seq 0 1000 9000); do
    printf 'Reading Collections/f%05d.txt (1 levels)\n' "$n"
    printf '         1 (    1 -    3) ==     1 (    1 -    3) from f09000.txt\n'
  done
} > expected
