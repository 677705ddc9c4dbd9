#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what landed: the binary runs
# and tells the project's version, the man page formats without a warning, the bash
# completion completes the long options, the README and docs/ are in the doc folder,
# and --help, the man page, the completion and the README's options table name the
# same options.
#   tests/install.sh CMAKE BUILD-DIR SOURCE-DIR VERSION
# Exits 77 (skipped) when neither groff nor man is there to check the man page.
set -u
cmake=$1
build=$2
source=$3
version=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() {
  echo "install: $*"
  failed=1
}

if ! "$cmake" --install "$build" --prefix "$prefix" > "$prefix/install.log" 2>&1; then
  cat "$prefix/install.log"
  fail "cmake --install failed"
  exit 1
fi

bin=$prefix/bin/plenvik
page=$prefix/share/man/man1/plenvik.1
completion=$prefix/share/bash-completion/completions/plenvik
docs=$prefix/share/doc/plenvik
for f in "$bin" "$page" "$completion" "$docs/README.md"; do
  [ -f "$f" ] || fail "missing ${f#"$prefix"/}"
done
if [ -d "$source/docs" ]; then
  while IFS= read -r -d '' f; do
    rel=${f#"$source/docs/"}
    cmp -s "$f" "$docs/$rel" || fail "docs/$rel not installed as share/doc/plenvik/$rel"
  done < <(find "$source/docs" -type f -print0)
fi
[ $failed = 0 ] || exit 1

# The installed binary runs.
got=$("$bin" --version)
[ "$got" = "plenvik $version" ] || fail "--version printed '$got', expected 'plenvik $version'"
grep -q "^\.TH PLENVIK 1 .*\"plenvik $version\"" "$page" || fail "the man page's .TH line does not name version $version"

# The man page formats without a warning, with every checker the machine has.
checked=0
if command -v groff > /dev/null; then
  checked=1
  warnings=$(groff -ww -man -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff -ww warns about the man page:"$'\n'"$warnings"
fi
if command -v man > /dev/null; then
  checked=1
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "man --warnings warns about the man page:"$'\n'"$warnings"
fi

# The options --help lists: long ones ("  --json=FILE  ...") and the specified short
# ones ("options: '-*' = ...", "         '-cFolderName' = ...").
help=$("$bin" --help)
mapfile -t long < <(printf '%s\n' "$help" | sed -n 's/^  \(--[a-z][a-z-]*\).*/\1/p')
mapfile -t short < <(printf '%s\n' "$help" | sed -n "s/^\(options:\)\{0,1\} *'\(-.\).*' = .*/\2/p" | sort -u)
[ ${#long[@]} -ge 2 ] || fail "--help lists no long options"
[ ${#short[@]} = 19 ] || fail "--help lists ${#short[@]} distinct short options, expected 19"

# The completion offers exactly the long options of --help.
offered=$(bash -c 'source "$1"; COMP_WORDS=(plenvik --); COMP_CWORD=1; _plenvik
  printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" | sed 's/=$//' | sort)
wanted=$(printf '%s\n' "${long[@]}" | sort)
[ "$offered" = "$wanted" ] ||
  fail "completion of '--' offers"$'\n'"$offered"$'\n'"--help lists"$'\n'"$wanted"
# The value of -c completes to folders, glued to the option.
mkdir -p "$prefix/work/Levels"
offered=$(cd "$prefix/work" && bash -c 'source "$1"; COMP_WORDS=(plenvik -cLe); COMP_CWORD=1
  _plenvik; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion")
[ "$offered" = "-cLevels/" ] || fail "completion of '-cLe' offers '$offered', expected '-cLevels/'"

# Every option is in the man page (as the tag of an entry: the bold line after .TP),
# the completion and the README's options table.
tags=$(awk 'tag { print } { tag = ($0 == ".TP") }' "$page" | grep '^\.B')
# tagged ROFF-NAME: whether a tag holds the name, not followed by more of a name.
tagged() {
  printf '%s\n' "$tags" | NAME=$1 awk '{
    name = ENVIRON["NAME"]
    line = $0
    while ((i = index(line, name)) > 0) {
      next_char = substr(line, i + length(name), 1)
      if (next_char !~ /[A-Za-z0-9\\]/) found = 1
      line = substr(line, i + 1)
    }
  } END { exit !found }'
}
readme_rows=$(grep '^| `-' "$docs/README.md")
for option in "${long[@]}" "${short[@]}"; do
  roff=${option//-/\\-}
  tagged "$roff" || fail "the man page has no entry for $option"
  grep -q -F -e "$option " -e "$option=" -e "$option\"" "$completion" || fail "the completion does not list $option"
  [[ $readme_rows == *"\`$option"* ]] || fail "the README's options table does not list $option"
done

if [ $checked = 0 ]; then
  echo "install: neither groff nor man found, the man page is not checked: skipped"
  exit 77
fi
[ $failed = 0 ] && echo "install: binary, man page, completion and docs in place"
exit $failed
