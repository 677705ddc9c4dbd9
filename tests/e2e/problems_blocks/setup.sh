# A row of 23 MiB whose block would pass the tool's limit of 2^26 squares, then a level
# with more boxes than targets: the block is listed by its lines, the level by its number.
{
  printf '#@$.'
  head -c $((23 * 1024 * 1024 - 4)) /dev/zero | tr '\0' '#'
  printf '\n\n#######\n# $ $ #\n# @ . #\n#######\n'
} > wide.txt
