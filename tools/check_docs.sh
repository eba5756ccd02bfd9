#!/usr/bin/env bash
# Checks that every exported function of a public header carries its
# reference comment: a /** ... */ block right above the declaration, with one
# @param line for each parameter (and none for a parameter it lacks) and an
# @return line.   usage: check_docs.sh <header>...
set -euo pipefail
status=0
for header in "$@"; do
  awk -v file="$header" '
    function fail(msg) { printf "%s:%d: %s: %s\n", file, declLine, name, msg; bad = 1 }
    /^\/\*\*/ { inDoc = 1; doc = ""; docEnd = 0 }
    inDoc { doc = doc "\n" $0; if ($0 ~ /\*\//) { inDoc = 0; docEnd = NR } ; next }
    !inDecl && /VESKAPI [A-Za-z0-9_]+\(/ {
      inDecl = 1; decl = ""; declLine = NR
      match($0, /VESKAPI [A-Za-z0-9_]+\(/); name = substr($0, RSTART + 8, RLENGTH - 9)
      documented = (docEnd == NR - 1)
    }
    inDecl {
      decl = decl " " $0
      if ($0 ~ /\);/) {
        inDecl = 0; count++
        if (!documented) { fail("no reference comment right above the declaration"); next }
        if (doc !~ /@return /) fail("no @return")
        params = decl; sub(/^[^(]*\(/, "", params); sub(/\).*$/, "", params)
        n = split(params, list, ",")
        delete want
        for (i = 1; i <= n; i++) {
          p = list[i]; gsub(/[ \t]+$/, "", p)
          if (p ~ /^[ \t]*void[ \t]*$/) continue
          m = split(p, words, /[ *\t]+/); pname = words[m]
          want[pname] = 1
          if (doc !~ ("@param\\[[a-z,]+\\] " pname "[ \n]")) fail("parameter " pname " not described")
        }
        rest = doc
        while (match(rest, /@param\[[a-z,]+\] [A-Za-z0-9_]+/)) {
          tag = substr(rest, RSTART, RLENGTH); sub(/^@param\[[a-z,]+\] /, "", tag)
          if (!(tag in want)) fail("@param " tag " names no parameter")
          rest = substr(rest, RSTART + RLENGTH)
        }
      }
    }
    END {
      if (count == 0) { printf "%s: no exported functions found\n", file; exit 1 }
      if (bad) exit 1
      printf "%s: all %d exported functions documented\n", file, count
    }
  ' "$header" || status=1
done
exit $status
