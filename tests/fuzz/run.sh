#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 300; four at a time), from its seeds, building
# build-fuzz first. New inputs gather in build-fuzz/tests/fuzz/corpus/NAME; a finding stops
# its target, is saved under build-fuzz/tests/fuzz/findings/ and makes the script fail.
#   tests/fuzz/run.sh [SECONDS] [NAME...]      e.g. tests/fuzz/run.sh 600 gamefiles
set -uo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-300}
shift || true
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS] [NAME...]" >&2; exit 2 ;; esac
cxx=$(command -v clang++ || command -v clang++-14) || { echo "fuzzing needs clang++" >&2; exit 2; }
cmake -S . -B build-fuzz -DZNTV2_FUZZ=ON -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build build-fuzz -j"$(nproc)" >/dev/null || { echo "build-fuzz: build failed" >&2; exit 1; }
regex=""
[ $# -gt 0 ] && regex="^fuzz\.($(IFS='|'; echo "$*"))$"
ZNTV2_FUZZ_SECONDS=$seconds ctest --test-dir build-fuzz --output-on-failure -j4 \
    --timeout $((seconds * 2 + 120)) ${regex:+-R "$regex"}
status=$?
ls build-fuzz/tests/fuzz/findings/* 2>/dev/null &&
    echo "Each finding: fix it, then copy it into tests/fuzz/corpus/NAME/ so it stays tested."
exit $status
