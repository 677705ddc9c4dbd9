# The first --json names a folder: a run that opened it would fail.
mkdir first.json
