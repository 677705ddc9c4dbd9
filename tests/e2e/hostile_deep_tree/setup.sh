# Folders nested 200 deep, a level at the top and the same level at the bottom.
mkdir Collections
printf '#####\n#@$.#\n#####\n' > Collections/a.txt
path=Collections
for k in $(seq 1 200); do path=$path/d; done
mkdir -p "$path"
printf 'Title: deep\n#####\n#.$@#\n#####\n' > "$path/x.txt"
