#!/usr/bin/env bash
# Checks that the shared library exports nothing but the functions declared
# in the public header, and the automation server's entry points and string
# and variant helpers (all of which it must export):
#   usage check_exports.sh <libveskap32.so> <veskap32.h>
# A Windows DLL (veskap32.dll) exports the entry points only: strings and
# variants come from the platform's runtime there.
set -euo pipefail
lib=$1
header=$2
declared=$(grep -oE 'VESKAPI (Vesk[A-Za-z0-9]+)\(' "$header" | sed -E 's/VESKAPI (.*)\(/\1/' | sort -u)
count=$(printf '%s\n' "$declared" | wc -l)
if [ "$count" -ne 137 ]; then
  echo "the header declares $count functions, not 137"
  exit 1
fi
automation="DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer SysAllocString
SysAllocStringLen SysAllocStringByteLen SysFreeString SysStringLen SysStringByteLen VariantInit VariantClear"
if [[ $lib == *.dll ]]; then
  automation="DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer"
  # The export table's name list: lines "[ n] Name" after its heading.
  exported=$(${OBJDUMP:-x86_64-w64-mingw32-objdump} -p "$lib" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -nE 's/^\s*\[ *[0-9]+\] (.*)$/\1/p' | sort -u)
else
  exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TWDBRVi]$/ {print $3}' | sed 's/@.*//' | sort -u)
fi
automation=$(printf '%s\n' $automation | sort -u)
missing=$(comm -23 <(printf '%s\n' "$automation") <(printf '%s\n' "$exported") || true)
if [ -n "$missing" ]; then
  echo "automation entry points not exported:"
  printf '  %s\n' $missing
  exit 1
fi
allowed=$(printf '%s\n%s\n' "$declared" "$automation" | sort -u)
stray=$(comm -13 <(printf '%s\n' "$allowed") <(printf '%s\n' "$exported") || true)
if [ -n "$stray" ]; then
  echo "exported but not declared in the header:"
  printf '  %s\n' $stray
  exit 1
fi
defined=$(comm -12 <(printf '%s\n' "$declared") <(printf '%s\n' "$exported") | wc -l)
echo "exports: $defined of 137 declared functions defined, the $(printf '%s\n' "$automation" | wc -l) automation entry points, nothing else exported"
