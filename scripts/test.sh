#!/usr/bin/env bash
# Builds everything and runs every test. Installs what is missing first (needs root on a new machine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/build-env.sh
build=${KORVANE_BUILD_DIR:-build}
cmake --preset linux -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
