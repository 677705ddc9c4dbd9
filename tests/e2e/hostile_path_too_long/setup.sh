# Folders nested 25 deep under names of 200 bytes: from depth 21 on, a path passes the
# host's limit of 4096 bytes. Levels at the top, at depth 19 and at depth 25.
name=$(printf 'n%0199d' 0)
mkdir Collections
printf '#####\n#@  #\n# $ #\n#  .#\n#####\n' > Collections/a.txt
cd Collections
for depth in $(seq 1 25); do
  mkdir "$name" && cd "$name"
  [ "$depth" = 19 ] && printf '#####\n#@  #\n# $ #\n#  .#\n#####\n' > m.txt
done
printf '#####\n#@  #\n# $ #\n#  .#\n#####\n' > z.txt
