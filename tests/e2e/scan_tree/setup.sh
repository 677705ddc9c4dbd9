# Entries git cannot hold: a binary file, a FIFO, a dangling link and a link loop.
printf '; \001 binary\n#####\n#@$.#\n#####\nend\n' > Collections/bin.dat
mkfifo Collections/pipe
ln -s nowhere Collections/dangling.txt
ln -s ../deeper Collections/sub/deeper/loop
