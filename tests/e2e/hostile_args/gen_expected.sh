#!/usr/bin/env bash
# Writes args and expected for this case: a -T number past the 32-bit range (held at the
# largest value, so no level reaches it), an empty argument, ".", a path of 5000 bytes
# and a pattern that matches nothing.
cd "$(dirname "$0")"
long=$(head -c 5000 /dev/zero | tr '\0' 'y')
printf -- '-T99999999999999999999\n-c\n\n.\n%s\nno*such?.txt\nCollections/a.txt\n' "$long" > args
{
  printf 'plenvik - finds duplicate Sokoban levels in level collections\nversion 1.0.0\n'
  printf 'Processing Collections\nProcessing Collections\\*.*\nReading Collections\\a.txt (1 levels)\n'
  printf '  ***    1 (    1 -    5) is unique\n'
  printf '\nTotal number of levels: 1\n'
  printf 'No file (or directory) <>!\nProcessing .\nNo file (or directory) <%s>!\n' "$long"
  printf 'No file (or directory) <no*such?.txt>!\n'
  printf 'Processing Collections/a.txt\nReading Collections/a.txt (1 levels)\n'
  printf '  ***    1 (    1 -    5) is unique\n'
} > expected
