#!/usr/bin/env bash
# Checks that every exported function runs its body inside the C-boundary
# guard (VESK_GUARDED or guarded() from base/guard.h), so that no exception
# ever crosses into a caller: usage check_guarded.sh <source root>
set -euo pipefail
root=$1
files=$(find "$root" -name '*.cpp' -not -path "$root/build/*" -not -path "$root/tests/*" \
  -not -path "$root/fuzz/*" -not -path "$root/bench/*" -not -path "$root/examples/*" | sort)
# A definition starts at 'extern "C" ResultCode VESKAPI Vesk...(' and ends at
# the first line that is a lone closing brace (or on its own line when it
# closes there).
report=$(awk '
  function finish() { if (!guarded) print "unguarded " FILENAME ": " name; inside = 0 }
  /^extern "C" ResultCode VESKAPI Vesk[A-Za-z0-9]*\(/ {
    name = $0; sub(/.*VESKAPI /, "", name); sub(/\(.*/, "", name)
    inside = 1; guarded = 0; defs++
  }
  inside && /VESK_GUARDED\(|guarded\(/ { guarded = 1 }
  inside && (/^}/ || /^extern "C".*}[[:space:]]*$/) { finish() }
  END { print "defined " defs + 0 }
' $files)
if grep -q '^unguarded ' <<<"$report"; then
  echo "exported functions outside the guard:"
  grep '^unguarded ' <<<"$report" | sed 's/^unguarded /  /'
  exit 1
fi
echo "guarded: all $(sed -n 's/^defined //p' <<<"$report") exported functions run inside the guard"
