#!/usr/bin/env bash
# Builds the libFuzzer targets in a Clang build with AddressSanitizer and UBSan and runs each for
# a bounded time, seeded with tests/fixtures and tests/fuzz-seeds.
#
#   scripts/fuzz.sh [seconds per target, default 60]
#
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_JOBS (default 2).
# Exits non-zero when a target finds a crash, a leak, undefined behaviour or a hang; the input that
# caused it is kept in <build>/fuzz-crashes/ and the run's log next to it. Each target's growing
# corpus stays in <build>/fuzz-corpus/<target>/ and seeds the next run.
set -euo pipefail

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds per target]" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-2}

# clang with libFuzzer's coverage and ASan+UBSan (the fuzz preset in CMakePresets.json).
source "$root/scripts/build-env.sh"
(cd "$root" && cmake --preset fuzz -B "$build" >/dev/null)

# target name, then its seed directories
targets=(
  "korvane_fuzz_decode $root/tests/fixtures $root/tests/fuzz-seeds/decode"
  "korvane_fuzz_appearance $root/tests/fuzz-seeds/appearance $root/tests/fixtures"
)

names=()
for entry in "${targets[@]}"; do names+=("${entry%% *}"); done
cmake --build "$build" --target "${names[@]}" -j "$jobs"

# UBSan only reports and carries on unless told to stop; a report must count as a finding.
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

crashes=$build/fuzz-crashes
mkdir -p "$crashes"
failed=()
for entry in "${targets[@]}"; do
  read -r name seeds <<<"$entry"
  corpus=$build/fuzz-corpus/$name
  mkdir -p "$corpus"
  log=$crashes/$name.log
  echo "== $name: ${seconds}s"
  # shellcheck disable=SC2086  # seeds holds several directories
  if "$build/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=16384 -print_final_stats=1 -artifact_prefix="$crashes/$name-" \
       "$corpus" $seeds >"$log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|peak_rss_mb|new_units_added)|^#[0-9]+ +DONE' "$log" || true
  else
    failed+=("$name")
    tail -n 40 "$log"
    echo "!! $name failed; input kept as $crashes/$name-*, log $log"
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "no findings"
