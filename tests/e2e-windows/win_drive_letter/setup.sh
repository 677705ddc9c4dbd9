# Drive P: is the working folder: a path from the drive's root, a path relative to the
# drive ("P:*.txt" splits at the colon), and paths typed with '/' (printed as typed; a
# walk joins with '\').
ln -sfn "$PWD" "$WINEPREFIX/dosdevices/p:"
