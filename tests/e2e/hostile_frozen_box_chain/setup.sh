# A room opening into a corridor of 128,000 boxes on targets, each followed by one floor
# square, that ends at a wall. The last box is in a corner and becomes wall; the floor
# square before it is then a dead end and fills, which puts the next box in a corner,
# and so on: one box per cycle of the box cleaning. Cycles that copy and scan the whole
# grid took minutes for this file of 1 MB, and the runner's timeout fails such a run;
# revisiting only the squares next to what changed takes time linear in the grid.
awk '
  function repeat(s, n,   r) { r = ""; for (; n > 0; n = int(n / 2)) { if (n % 2) r = r s; s = s s }; return r }
  BEGIN {
    k = 128000
    wall = repeat("#", 2 * k)
    print "#####" wall
    print "#@  " repeat(" *", k) "#"
    print "#   " wall "#"
    print "#####" wall
  }' > chain.txt
