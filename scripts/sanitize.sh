#!/usr/bin/env bash
# Installs what is missing (scripts/setup.sh), then builds the tests labelled unit, https and gui
# (all but the end-to-end ones) with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# them, then the tests labelled threads (the state and the refresh stress) with ThreadSanitizer.
# Exits non-zero when a test fails or a sanitizer reports. Build directories: build-asan and
# build-tsan (override with KORVANE_ASAN_DIR, KORVANE_TSAN_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/build-env.sh

asan=${KORVANE_ASAN_DIR:-build-asan}
tsan=${KORVANE_TSAN_DIR:-build-tsan}
jobs=$(nproc)

configure() {  # dir preset (CMakePresets.json: asan, tsan)
  cmake --preset "$2" -B "$1" >/dev/null
}

# Builds the programs of the given CTest labels and runs their tests. Each test's labels are set
# where it is registered (korvane_add_test, cmake/Tests.cmake): unit, https, gui, threads, e2e.
run() {  # dir labels...
  local dir=$1
  shift
  local targets=() label regex
  for label in "$@"; do targets+=("korvane_tests_$label"); done
  regex="^($(IFS='|'; echo "$*"))\$"
  cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
  ctest --test-dir "$dir" -L "$regex" --output-on-failure -j"$jobs"
}

start=$SECONDS
configure "$asan" asan
# The GUI tests, and the appearance and conformance tests among the unit tests, draw with Qt's
# offscreen platform: no display needed.
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run "$asan" unit https gui
echo "address,undefined: $((SECONDS - start)) s"

start=$SECONDS
configure "$tsan" tsan
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/stress/tsan.supp" \
  run "$tsan" threads
echo "thread: $((SECONDS - start)) s"
