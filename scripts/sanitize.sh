#!/usr/bin/env bash
# Installs what is missing (scripts/setup.sh), then builds the non-GUI tests with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs them, then the state and refresh-stress tests with
# ThreadSanitizer. Exits non-zero when a test fails or a sanitizer reports. Build directories:
# build-asan and build-tsan (override with KORVANE_ASAN_DIR, KORVANE_TSAN_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

asan=${KORVANE_ASAN_DIR:-build-asan}
tsan=${KORVANE_TSAN_DIR:-build-tsan}
jobs=$(nproc)

configure() {  # dir sanitizers
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE="$2" \
    -DKORVANE_BUILD_BENCH=OFF -DKORVANE_BUILD_TOOLS=ON >/dev/null
}

run() {  # dir binaries...
  local dir=$1 status=0
  shift
  for test in "$@"; do
    echo "== $test"
    if ! "$dir/bin/$test" --gtest_brief=1; then
      echo "FAILED: $test" >&2
      status=1
    fi
  done
  return $status
}

asan_tests=(korvane_api_tests korvane_alerts_test korvane_theme_tests korvane_state_tests
  korvane_state_https_tests korvane_client_tests korvane_station_data_tests
  korvane_inspect_url_tests korvane_station_service_tests korvane_inspect_test
  korvane_inspect_cli_test korvane_conformance_tests korvane_format_tests korvane_stress_tests)
tsan_tests=(korvane_state_tests korvane_state_https_tests korvane_stress_tests)

start=$SECONDS
configure "$asan" address,undefined
cmake --build "$asan" -j"$jobs" --target "${asan_tests[@]}"
# The appearance and conformance tests draw with Qt's offscreen platform: no display needed.
QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run "$asan" "${asan_tests[@]}"
echo "address,undefined: $((SECONDS - start)) s"

start=$SECONDS
configure "$tsan" thread
cmake --build "$tsan" -j"$jobs" --target "${tsan_tests[@]}"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/stress/tsan.supp" run "$tsan" "${tsan_tests[@]}"
echo "thread: $((SECONDS - start)) s"
