#!/usr/bin/env bash
# Two builds of the program measured at once by the same bench_scale, each on two cores of its
# own with its targets on two more, then again with the cores swapped: the cores themselves
# differ by up to a tenth, so only the swapped pairs together compare the builds.
#
#   bench/side_by_side.sh BEFORE-APPLICATION-FOLDER AFTER-APPLICATION-FOLDER OUT-DIR [bench_scale options]
#
# Writes OUT-DIR/{1,2}-{before,after}.txt; the machine needs eight cores.
set -euo pipefail

BEFORE="$1"
AFTER="$2"
OUT="$3"
shift 3
BENCH="${BENCH:-build/bench/bench_scale}"
mkdir -p "$OUT"

run() { # round, before's cores and targets' cores, after's, then bench_scale's options
  local round=$1 beforeCpus=$2 beforeTargets=$3 afterCpus=$4 afterTargets=$5
  shift 5
  echo "round $round, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  taskset -c "$beforeTargets" "$BENCH" "$@" --cpus "$beforeCpus" --target-cpus "$beforeTargets" \
    --program "$BEFORE" > "$OUT/$round-before.txt" 2>&1 &
  local first=$!
  taskset -c "$afterTargets" "$BENCH" "$@" --cpus "$afterCpus" --target-cpus "$afterTargets" \
    --program "$AFTER" > "$OUT/$round-after.txt" 2>&1 &
  wait "$first" $!
}

run 1 0,1 2,3 4,5 6,7 "$@"
run 2 4,5 6,7 0,1 2,3 "$@"
