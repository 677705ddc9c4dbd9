# Link loops: a link to the folder itself, one to its parent (the working folder, which
# holds the reference folder), two folders linking to each other, a link to itself, and
# a link to a file.
mkdir -p Collections/ring Collections/ring2
printf '#####\n#@$.#\n#####\n' > Collections/a.txt
printf '#####\n#@  #\n# $ #\n#  .#\n#####\n' > Collections/ring2/r.txt
ln -s a.txt Collections/link_a.txt
ln -s . Collections/loop
ln -s .. Collections/up
ln -s ../ring2 Collections/ring/x
ln -s ../ring Collections/ring2/y
ln -s self Collections/self
