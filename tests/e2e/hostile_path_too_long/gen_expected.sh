#!/usr/bin/env bash
# Writes expected for this case. A folder whose path is 4096 bytes or longer can be
# neither listed nor described by the host, so the folder at depth 20 lists no entry
# but "." and "..", and the walk ends there without a message.
cd "$(dirname "$0")"
name=$(printf 'n%0199d' 0)
{
  printf 'plenvik - finds duplicate Sokoban levels in level collections\nversion 1.0.0\n'
  printf 'Processing Collections\nProcessing Collections\\*.*\n'
  printf 'Reading Collections\\a.txt (1 levels)\n  ***    1 (    1 -    5) is unique\n'
  folder=Collections
  for depth in $(seq 1 20); do
    folder="$folder\\$name"
    [ ${#folder} -lt 4096 ] || exit 1  # the host path of every listed folder is shorter
    printf 'Processing %s\\*.*\n' "$folder"
    if [ "$depth" = 19 ]; then
      printf 'Reading %s\\m.txt (1 levels)\n' "$folder"
      printf '         1 (    1 -    5) ==     1 (    1 -    5) from a.txt\n'
    fi
  done
  printf '\nTotal number of levels: 2\nTotal number of unique levels: 1\nTotal number of duplicate levels: 1\n'
} > expected
