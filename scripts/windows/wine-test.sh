#!/usr/bin/env bash
# How CTest runs a Windows test program: under wine, through this script (the cross build's
# CMAKE_CROSSCOMPILING_EMULATOR, set by scripts/windows.sh). Now and then under wine a test
# process ends at once without having run at all: a failure status, not one byte of output, within
# a second or two. Such a start, and only such a start, is tried again (three starts in all); a
# program that ran (it printed anything, or took longer) keeps its result, so a failing test is
# never passed over.
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for start in 1 2 3; do
  began=$SECONDS
  status=0
  wine "$@" >"$out" 2>&1 || status=$?
  if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ $((SECONDS - began)) -le 2 ] && [ "$start" -lt 3 ]; then
    echo "wine-test: $1 ended at once with status $status and no output; starting it again" >&2
    continue
  fi
  cat "$out"
  exit "$status"
done
