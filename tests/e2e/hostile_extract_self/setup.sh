# The extract file lies in the reference folder and is named on the command line twice:
# the tool reads the file it is writing. It reads everything written so far (output
# files are flushed before any file is opened for reading), and every read ends at the
# length the file had when it was opened, so the run ends.
mkdir Collections
printf '#####\n#@  #\n# $ #\n#  .#\n#####\n' > Collections/a.txt
