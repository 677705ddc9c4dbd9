# Reference file names longer than a report line's buffer: a match and a group name them.
d=Collections/$(printf 'a%.0s' {1..150})/$(printf 'b%.0s' {1..150})/$(printf 'c%.0s' {1..150})
mkdir -p "$d"
printf '#####\n#@$.#\n#####\n\n#####\n#@$.#\n#####\n' > "$d/x.txt"
