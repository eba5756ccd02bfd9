#!/usr/bin/env bash
# The whole test suite: the normal build and its tests, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, a bounded run of every
# libFuzzer target from seeds the library makes itself, and a build of the
# benchmarks (built, not run).
#
#   tools/run_tests.sh            everything
#   FUZZ_SECONDS=10 tools/run_tests.sh   shorter fuzz runs
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${FUZZ_SECONDS:-60}

step() { printf '\n==== %s\n' "$*"; }

step "build and test (g++)"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

step "build and test under ASan + UBSan"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

step "fuzz every target for ${fuzz_seconds}s"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
corpus_root=build/fuzz/corpus
mkdir -p "$corpus_root"
shopt -s nullglob
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus="$corpus_root/$name"
  mkdir -p "$corpus" "build/fuzz/findings/$name"
  # The targets write their seed files (made with the library) when asked.
  VESK_WRITE_SEEDS="$corpus" "$target" -runs=0 "$corpus" >/dev/null 2>&1 || true
  echo "fuzzing $name from $(ls "$corpus" | wc -l) seeds"
  "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=20 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$name/" "$corpus" 2>&1 | tail -n 12
done

step "build the benchmarks"
cmake --preset bench
cmake --build --preset bench -j "$jobs"

echo
echo "all test stages passed"
