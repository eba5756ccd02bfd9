#!/usr/bin/env bash
# Checks that the shared library exports nothing but functions declared in
# the public header: usage check_exports.sh <libveskap32.so> <veskap32.h>
set -euo pipefail
lib=$1
header=$2
declared=$(grep -oE 'VESKAPI (Vesk[A-Za-z0-9]+)\(' "$header" | sed -E 's/VESKAPI (.*)\(/\1/' | sort -u)
count=$(printf '%s\n' "$declared" | wc -l)
if [ "$count" -ne 137 ]; then
  echo "the header declares $count functions, not 137"
  exit 1
fi
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TWDBRVi]$/ {print $3}' | sed 's/@.*//' | sort -u)
stray=$(comm -13 <(printf '%s\n' "$declared") <(printf '%s\n' "$exported") || true)
if [ -n "$stray" ]; then
  echo "exported but not declared in the header:"
  printf '  %s\n' $stray
  exit 1
fi
defined=$(comm -12 <(printf '%s\n' "$declared") <(printf '%s\n' "$exported") | wc -l)
echo "exports: $defined of 137 declared functions defined, nothing else exported"
