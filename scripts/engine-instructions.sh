#!/usr/bin/env bash
# Instructions per stereo frame of the engine, counted by valgrind's callgrind on a fixed
# workload (repeatable on a busy machine, unlike timings).
# Usage: scripts/engine-instructions.sh <path to engine_callgrind_workload>
set -euo pipefail

workload=${1:?path to engine_callgrind_workload}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for scenario in idle busy; do
  frames=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/$scenario.out" \
             "$workload" "$scenario" 2>/dev/null | awk '/^frames/ {print $2}')
  instructions=$(awk '/^totals:/ {print $2}' "$out/$scenario.out")
  awk -v s="$scenario" -v i="$instructions" -v f="$frames" \
      'BEGIN { printf "%-5s %.0f instructions per stereo frame (%d frames)\n", s, i / f, f }'
done
