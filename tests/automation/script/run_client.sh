#!/usr/bin/env bash
# Runs the script client in a fresh directory and holds its output against
# expected.txt; the last line must be the sentinel END and the exit status 0.
#   run_client.sh posix DRIVER MODULE WORKDIR     script_driver on POSIX
#   run_client.sh windows MODULE WORKDIR          client.vbs under Wine's cscript
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
shift
case $mode in
  posix) driver=$1 module=$2 work=$3 ;;
  windows) module=$1 work=$2 ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
# Files record when they were written: one fixed time on both platforms.
export SOURCE_DATE_EPOCH=1700000000
if [ "$mode" = posix ]; then
  export VESKAP32_REGISTRY=$work/registry.reg
  "$driver" "$here/calls.txt" "$module" >out.txt
  status=$?
else
  # The script host wants relative or Z: paths, so everything sits here.
  cp "$here/client.vbs" "$here/calls.txt" "$module" .
  ${VESK_EMULATOR:-wine} cscript //nologo client.vbs calls.txt "$(basename "$module")" >out.raw
  status=$?
  tr -d '\r' <out.raw >out.txt
  # Unregistration removed the keys from the system registry.
  for key in 'HKEY_CLASSES_ROOT\IPelmoraDvcRsrc.VeskMiscFns1' \
             'HKEY_CLASSES_ROOT\CLSID\{253F1F78-749D-454B-AFC3-7027455ADC4F}' \
             'HKEY_CLASSES_ROOT\TypeLib\{1CB4B4C0-EC74-11CF-8CC7-444553540000}'; do
    if ${VESK_EMULATOR:-wine} reg query "$key" >/dev/null 2>&1; then
      echo "still registered after unregistration: $key"
      status=1
    fi
  done
fi
if [ "$(tail -n 1 out.txt)" != END ]; then
  echo "the client stopped before its last line (no END sentinel):"
  cat out.txt
  exit 1
fi
diff -u "$here/expected.txt" out.txt || exit 1
[ "$status" -eq 0 ] || { echo "the client counted $status failures"; exit 1; }
echo "$(grep -vc '^END$' out.txt) calls answered as expected"
