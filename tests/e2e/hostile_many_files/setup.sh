# 10,000 files in one folder: every 1000th holds the same level, the others only text;
# ten hidden files hold a level too and are never read. One awk process writes them all.
mkdir Collections
awk 'BEGIN {
  level = "#####\n#@$.#\n#####\n"
  for (n = 0; n < 10000; n++) {
    name = sprintf("Collections/f%05d.txt", n)
    if (n % 1000 == 0) printf "%s", level > name
    else printf "note %d\n", n > name
    close(name)
  }
  for (n = 0; n < 10; n++) {
    name = "Collections/.hidden" n ".txt"
    printf "%s", level > name
    close(name)
  }
}'
