# 10,000 files in one folder: every 1000th holds the same level, the others only text;
# ten hidden files hold a level too and are never read.
mkdir Collections
cd Collections
for n in $(seq 0 9999); do
  name=$(printf 'f%05d.txt' "$n")
  if [ $((n % 1000)) = 0 ]; then
    printf '#####\n#@$.#\n#####\n' > "$name"
  else
    printf 'note %d\n' "$n" > "$name"
  fi
done
for n in $(seq 0 9); do printf '#####\n#@$.#\n#####\n' > ".hidden$n.txt"; done
