# A room opening into a corridor of 64,000 boxes on targets, each followed by one floor
# square, that ends at a wall. The last box is in a corner and becomes wall; the floor
# square before it is then a dead end and fills, which puts the next box in a corner,
# and so on: one box per cycle of the box cleaning. A cycle that copies and scans the
# whole grid makes the time grow with the square of the corridor's length (minutes
# for this file of 512 KB). Kept out of tests/e2e until the cleaning revisits only the
# squares next to what changed: until then the runner's timeout of 120 s fails it. Run
# it alone: tests/run_e2e.sh BINARY tests/e2e_pending
awk '
  function repeat(s, n,   r) { r = ""; for (; n > 0; n = int(n / 2)) { if (n % 2) r = r s; s = s s }; return r }
  BEGIN {
    k = 64000
    wall = repeat("#", 2 * k)
    print "#####" wall
    print "#@  " repeat(" *", k) "#"
    print "#   " wall "#"
    print "#####" wall
  }' > chain.txt
