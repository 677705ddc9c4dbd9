#!/usr/bin/env bash
# A reader that stops early (plenvik ... | head) ends the run quietly: killed by SIGPIPE,
# nothing on standard error.
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/Collections"
for i in $(seq 1 2000); do printf '#####\n#@$.#\n#####\n\n'; done > "$work/Collections/many.txt"
cd "$work"
"$bin" -c 2> err.txt | head -c 100 > /dev/null
status=${PIPESTATUS[0]}
if [ "$status" != 141 ] || [ -s err.txt ]; then
  echo "closed pipe: exit status $status, standard error:"; cat err.txt
  exit 1
fi
echo "closed pipe: ended quietly"
