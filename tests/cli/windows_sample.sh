#!/usr/bin/env bash
# vesk.exe on the sample set, run through the emulator (Wine): each JSON of
# examples/resources is imported, described, exported and checked. The
# export must equal the JSON it came from (as it does on POSIX); when a POSIX
# build of the tool is given, the resource files, the descriptions and the
# check's report must also equal what it makes of the same input. (The
# catalog the check makes is left out: it holds the platform's separator,
# the order of the directory listing and the files' times.)
#
#   windows_sample.sh EMULATOR VESK_EXE EXAMPLES_DIR [POSIX_VESK]
set -Eeuo pipefail
trap 'echo "windows_sample.sh: failed (exit $?): $BASH_COMMAND" >&2' ERR
emulator=$1 tool=$2 examples=$3 posix=${4:-}
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/resources/*.json "$work"
cd "$work"

# sample DIR COMMAND...: the whole round in DIR with the tool COMMAND; the
# paths the tool sees are relative, so that both tools print the same.
sample() {
  local dir=$1; shift
  mkdir "$dir"
  (
    cd "$dir"
    for json in ../*.json; do
      name=$(basename "${json%.json}")
      "$@" import "$json" -o "$name"
      "$@" info "$name" >"$name.info"
      "$@" export "$name" -o "$name.export.json"
      cmp "$json" "$name.export.json"
    done
    "$@" check --catalog . . >check.txt
  )
}

sample win "$emulator" "$tool"
echo "vesk.exe: every export equals its JSON"
if [ -n "$posix" ] && [ -x "$posix" ]; then
  sample posix "$posix"
  compared=0
  for f in posix/*; do
    [ "$(basename "$f")" = VESK.CAT ] && continue
    cmp "$f" "win/$(basename "$f")"
    compared=$((compared + 1))
  done
  echo "vesk.exe made the same $compared files and reports as $posix"
else
  echo "no POSIX tool given: compared with the JSON only"
fi
