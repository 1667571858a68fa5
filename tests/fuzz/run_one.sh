#!/usr/bin/env bash
# One fuzz target for ZNTV2_FUZZ_SECONDS (default 5) from its seeds; fails on a finding.
#   run_one.sh TARGET SEEDS FOUND FINDINGS-PREFIX
set -u
target=$1 seeds=$2 found=$3 prefix=$4
mkdir -p "$found" "$(dirname "$prefix")"
exec "$target" -max_total_time="${ZNTV2_FUZZ_SECONDS:-5}" -timeout=10 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$prefix" "$found" "$seeds"
