#!/usr/bin/env bash
# The whole test suite, one line per stage:
#   build (g++)          the library, the tests and the examples, warnings as errors
#   tests (g++)          every test program through ctest
#   install              install into a temporary prefix, build consumers with
#                        find_package, pkg-config and as a subproject, make and
#                        install the Debian package
#   reference            the HTML reference with Doxygen, free of warnings
#   build (sanitizers)   the same sources under AddressSanitizer + UBSan
#   tests (sanitizers)   every test again, instrumented
#   build (fuzz)         the libFuzzer targets (clang)
#   fuzz <target>        a bounded run of each target from seeds the library makes
#   build (benchmarks)   the Google Benchmark programs (built, not run)
#   wine prefix          a private Wine prefix under build/, one Wine server
#                        kept running for the Windows stages
#   build (windows)      the same sources as a 64-bit Windows DLL and
#                        programs with mingw-w64, warnings as errors
#   tests (windows, Wine) every test program, the examples and vesk.exe on
#                        the sample set under Wine
# The Windows stages run when mingw-w64 and Wine are installed
# (VESK_WINDOWS=1 demands them, VESK_WINDOWS=0 leaves them out).
# Details go to build/logs/<stage>.log and are printed only when a stage fails.
#
#   tools/run_tests.sh                   everything
#   FUZZ_SECONDS=10 tools/run_tests.sh   shorter fuzz runs (60 s per target by default)
#   VESK_WINDOWS=0 tools/run_tests.sh    without the Windows stages
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${FUZZ_SECONDS:-60}
logs=build/logs
mkdir -p "$logs"
started=$(date +%s)
stages=0

# stage NAME COMMAND...: runs the command with its output in the stage's log.
stage() {
  local name=$1; shift
  local log
  log="$logs/$(printf '%02d' "$stages")-$(printf '%s' "$name" | tr -c 'A-Za-z0-9_.-' '-').log"
  local t0=$SECONDS
  if "$@" >"$log" 2>&1; then
    stages=$((stages + 1))
    printf '[ ok ] %-28s %4ds  %s\n' "$name" $((SECONDS - t0)) "$(stage_summary "$log")"
  else
    printf '[FAIL] %-28s %4ds  log: %s\n' "$name" $((SECONDS - t0)) "$log"
    echo "---- last lines of $log"
    tail -n 80 "$log"
    echo "---- stopped after $stages passed stages, $(( $(date +%s) - started ))s"
    exit 1
  fi
}

# One short fact about a stage: the test count and skips of a ctest run, the
# executions of a fuzz run.
stage_summary() {
  local log=$1 line
  line=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    printf '%s' "$line"
    local skipped
    skipped=$(grep -cE '\(Skipped\)$' "$log" || true)
    [ "$skipped" -gt 0 ] && printf ', %s skipped (see log)' "$skipped"
    return
  fi
  line=$(grep -E '^stat::number_of_executed_units' "$log" | tail -n 1 | awk '{print $2}')
  [ -n "$line" ] && printf '%s runs, no findings' "$line"
  return 0
}

# The HTML reference builds without a warning (an undocumented public item).
docs_build() {
  cmake --build --preset default --target docs &&
    { [ ! -s build/default/doxygen-warnings.log ] || { cat build/default/doxygen-warnings.log; false; }; }
}

ctest_run() { ctest --preset "$1" -j "$jobs" --output-on-failure; }

fuzz_target() {
  local target=$1 name corpus
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus" "build/fuzz/findings/$name"
  # The targets write their seed files (made with the library) when asked.
  VESK_WRITE_SEEDS="$corpus" "$target" -runs=0 "$corpus" >/dev/null 2>&1 || true
  echo "fuzzing $name from $(ls "$corpus" | wc -l) seeds"
  "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=20 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$name/" "$corpus"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

stage "configure (g++)" cmake --preset default
stage "build (g++)" cmake --build --preset default -j "$jobs"
stage "tests (g++)" ctest_run default
stage "install and consume" bash tools/test_install.sh build/default
stage "reference (Doxygen)" docs_build
stage "configure (sanitizers)" cmake --preset sanitize
stage "build (sanitizers)" cmake --build --preset sanitize -j "$jobs"
stage "tests (sanitizers)" ctest_run sanitize
stage "configure (fuzz)" cmake --preset fuzz
stage "build (fuzz)" cmake --build --preset fuzz -j "$jobs"
shopt -s nullglob
for target in build/fuzz/fuzz/*_fuzz; do
  stage "fuzz $(basename "$target") ${fuzz_seconds}s" fuzz_target "$target"
done
stage "configure (benchmarks)" cmake --preset bench
stage "build (benchmarks)" cmake --build --preset bench -j "$jobs"

# Windows: a private Wine prefix under build/, headless, one Wine server
# kept running for the whole stage (a cold server per test costs seconds),
# stopped on the way out whatever happens.
wine_start() {
  mkdir -p "$WINEPREFIX"
  # Without the 32-bit Wine, wineboot complains about syswow64 and answers
  # non-zero although the 64-bit prefix is ready: the real check is a program.
  wineboot -i || true
  wineserver -w || true
  wineserver -p || true
  wine cmd /c exit 0
}
windows_tools=(x86_64-w64-mingw32-g++-posix wine wineserver)
windows=${VESK_WINDOWS:-auto}
if [ "$windows" = auto ]; then
  windows=1
  for tool in "${windows_tools[@]}"; do command -v "$tool" >/dev/null || windows=0; done
  [ "$windows" = 0 ] && echo "[skip] Windows stages: mingw-w64 and Wine are not installed (apt-get install mingw-w64 mingw-w64-tools wine wine64 googletest)"
fi
if [ "$windows" = 1 ]; then
  for tool in "${windows_tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "missing for the Windows stages: $tool (apt-get install mingw-w64 wine wine64)"; exit 1; }
  done
  export WINEPREFIX=$PWD/build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
  trap 'wineserver -k 2>/dev/null || true' EXIT
  stage "wine prefix" wine_start
  stage "configure (windows)" cmake --preset windows
  stage "build (windows)" cmake --build --preset windows -j "$jobs"
  stage "tests (windows, Wine)" ctest --preset windows -j "$jobs"
fi

echo "all $stages stages passed in $(( $(date +%s) - started ))s (logs in $logs)"
