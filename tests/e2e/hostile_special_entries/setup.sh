# Entries that are not plain level files: a FIFO, a dangling link, a link to a device, a
# folder named like a file, an empty file, a file of CR bytes only, a file whose name
# holds a backslash (read as it is found; named as an argument, the backslash is a
# separator), a name holding a line feed and a byte 0xFF,
# and hidden entries.
mkdir -p Collections/x.txt Collections/.hiddendir
mkfifo Collections/pipe.txt
ln -s nowhere Collections/gone.txt
ln -s /dev/null Collections/null.txt
: > Collections/empty.txt
head -c 100000 /dev/zero | tr '\0' '\r' > Collections/cr.txt
printf '#####\r#@$.#\r#####\r' > Collections/crlevel.txt
printf '#####\n#@$.#\n#####\n' > 'Collections/a\b.txt'
printf '#####\n#@$.#\n#####\n' > "Collections/name
with$(printf '\377')bytes.txt"
printf '#####\n#@  #\n# $ #\n#  .#\n#####\n' > Collections/x.txt/inner.txt
printf '#####\n#@$.#\n#####\n' > Collections/.hidden.txt
printf '#####\n#@$.#\n#####\n' > Collections/.hiddendir/h.txt
