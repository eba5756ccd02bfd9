#!/usr/bin/env bash
# The main job of the vesk tool on the sample resource set that ships as JSON
# in examples/resources: import it into resource files, catalogue them, find
# the files that serve a device, fetch its strings in German with English as
# the fallback through the string service, and print a type's layout.
#
#   examples/try_it.sh [BUILD_DIR]     (default build/example)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/example}
vesk="$build/cli/vesk"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
device=9000010203040506   # the program ID of the sample device

echo "== import the sample set into $work"
for json in "$here"/resources/*.json; do
  name=$(basename "${json%.json}")
  "$vesk" import "$json" -o "$work/$name"
  echo "$name"
done

echo; echo "== catalogue the directory"
"$vesk" catalog "$work"

echo; echo "== files serving device $device (German)"
"$vesk" find "$work" --program-id "$device" --locale deu

echo; echo "== string 3:3 in German, with English as the fallback"
"$vesk" string "$work" --program-id "$device" --ref 3:3 --lang deu
echo "== string 3:6, which only the English file holds"
"$vesk" string "$work" --program-id "$device" --ref 3:6 --lang deu

echo; echo "== the layout of the device's types"
"$vesk" dump "$work/climate.typ"

echo; echo "== its profile, whose members name those types"
"$vesk" dump "$work/climate.fpt"

echo; echo "== a check of everything, references resolved through the catalog"
"$vesk" check --catalog "$work" "$work" && echo "clean"
