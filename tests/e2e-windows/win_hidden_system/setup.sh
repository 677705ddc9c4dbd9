# Hidden and system attributes, set the Windows way: the walk leaves out the hidden file,
# the system file and the hidden folder; a hidden file named on the command line is read.
"$WINE" attrib +h 'Collections\hidden.txt' &&
  "$WINE" attrib +s 'Collections\system.txt' &&
  "$WINE" attrib +h 'Collections\hid'
