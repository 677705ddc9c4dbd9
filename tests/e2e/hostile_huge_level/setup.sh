# A room of 2000 x 2000 squares (walls included): the man in the top-left corner, one box
# and one target in the middle. Collections/big.txt holds it; big_t.txt holds it turned
# over its main diagonal, then once more with the man moved elsewhere in the room.
mkdir -p Collections
room() {  # room TRANSPOSE MAN_ROW MAN_COLUMN
  awk -v t="$1" -v mr="$2" -v mc="$3" '
    function put(line, c, ch) { return substr(line, 1, c - 1) ch substr(line, c + 1) }
    BEGIN {
      n = 2000
      wall = sprintf("%*s", n, ""); gsub(/ /, "#", wall)
      inner = "#" sprintf("%*s", n - 2, "") "#"
      for (r = 1; r <= n; r++) {
        line = (r == 1 || r == n) ? wall : inner
        # box at row 1000, column 1000; target right of it (below it when turned)
        if (r == 1000) line = put(line, 1000, "$")
        if (!t && r == 1000) line = put(line, 1001, ".")
        if (t && r == 1001) line = put(line, 1000, ".")
        if (r == mr) line = put(line, mc, "@")
        print line
      }
    }'
}
room 0 2 2 > Collections/big.txt
{ room 1 2 2; echo; room 1 1500 1700; } > big_t.txt
