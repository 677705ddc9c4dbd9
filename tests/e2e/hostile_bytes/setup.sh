# Every byte value in rows and in a title, and NUL bytes inside rows.
room='#    #\n# @$ #\n#  . #\n######\n'
# titles.txt: a title holding every byte but LF and CR, above one room.
{
  printf 'Title: '
  for v in $(seq 0 255); do
    [ "$v" = 10 ] || [ "$v" = 13 ] || printf "\\x$(printf %02x "$v")"
  done
  printf "\n######\n$room"
} > titles.txt
# rows.txt: for every byte but LF and CR, a room whose top row ends in that byte, and a
# blank line; the plain room ends the file, so its last line is a row.
{
  for v in $(seq 0 255); do
    [ "$v" = 10 ] || [ "$v" = 13 ] || printf "######\\x$(printf %02x "$v")\n$room\n"
  done
  printf "######\n$room"
} > rows.txt
# A NUL inside a room row: read as floor when the file ends in a row, binary otherwise.
printf '######\n#  \000 #\n# @$ #\n#  . #\n######\n' > nul_end.txt
printf '######\n#  \000 #\n# @$ #\n#  . #\n######\n\nend\n' > nul_mid.txt
