# A room of 3001 x 3001 squares filled by one corridor, one square wide, that winds from
# the man in the top-left corner down to a dead end at the bottom. The dead-end fill
# closes the corridor from its far end back to the man. Filling by repeated passes over
# the whole grid (each step left or up needs another pass) took minutes here, and the
# runner's timeout fails such a run; a worklist takes time linear in the grid.
awk 'BEGIN {
  n = 3001
  wall = sprintf("%*s", n, ""); gsub(/ /, "#", wall)
  corridor = "#" sprintf("%*s", n - 2, "") "#"
  print wall
  for (r = 2; r < n; r++) {
    if (r % 2 == 0) {
      line = corridor
      if (r == 2) line = "#@" substr(corridor, 3)
    } else {
      gap = (int(r / 2) % 2 == 1) ? n - 1 : 2
      line = substr(wall, 1, gap - 1) " " substr(wall, gap + 1)
    }
    print line
  }
  print wall
}' > serpentine.txt
