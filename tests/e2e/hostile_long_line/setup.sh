# Lines of 10 MiB: text, filler only, level characters with one stray letter at the end
# (no row), and a row holding a level; and a row of 23 MiB whose grid would pass the
# tool's limit of 2^26 cells, so its block gives no level.
mib=$((1024 * 1024))
line() { head -c "$1" /dev/zero | tr '\0' "$2"; }
{ line $((10 * mib)) x; printf '\n'; } > text.txt
{ line $((10 * mib)) -; printf '\r\n'; } > filler.txt
{ line $((10 * mib)) '#'; printf 'x\n'; } > almost.txt
{ printf '#@$.'; line $((10 * mib - 4)) '#'; } > row.txt
{ printf '#@$.'; line $((23 * mib - 4)) '#'; printf '\n'; } > wide.txt
