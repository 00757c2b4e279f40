#!/usr/bin/env bash
# The measurements of README.md's "Late in the day": a result's cost with long statistics
# rows, at three sizes, and the program left running with a hundred resources. Each run
# prints its own figures, framed by the load average, so that a busy machine shows.
#
#   bench/late_in_the_day.sh [BUILD-DIR] [what...]
#
# what: results (bench_results at 1,000, 5,000, 10,000, five minutes of results: one round of
# folding; TICKS=150 for a quarter of that), scale (bench_scale --late at the
# same sizes), idle (bench_scale with 100 resources, 5-minute periods, 10 minutes),
# callgrind (bench_results at 1,000 under callgrind: instruction counts, repeatable on a
# busy machine; the settling part needs a build with StatisticsWriter). Without `what`:
# results, scale and idle.
set -euo pipefail

BUILD="${1:-build}"
shift || true
WHAT=("$@")
[ "${#WHAT[@]}" -eq 0 ] && WHAT=(results scale idle)
BENCH="$BUILD/bench"

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }

run() {
  echo "=== $*"
  load
  "$@"
  load
  echo
}

for what in "${WHAT[@]}"; do
  case "$what" in
    results)
      for n in 1000 5000 10000; do
        run "$BENCH/bench_results" --resources "$n" --hours 23 --ticks "${TICKS:-600}"
      done
      ;;
    scale)
      run "$BENCH/bench_scale" --resources 1000 --late --seconds 60
      run "$BENCH/bench_scale" --resources 5000 --late --seconds 60
      run "$BENCH/bench_scale" --resources 10000 --late --seconds 120
      ;;
    idle)
      run "$BENCH/bench_scale" --resources 100 --period 300000 --seconds 600
      ;;
    callgrind)
      # Instructions of applying 320 results (one commit per tick), early and late in the
      # day, then of settling everything (what the quit does) late in the day.
      out="$(mktemp -d)"
      for hours in 1 23; do
        run valgrind --tool=callgrind --callgrind-out-file="$out/results-$hours.out" \
          --toggle-collect='GlobalFunctions::ProcessCheckOutputQueue*' \
          --toggle-collect='MonitoringEngine::*' "$BENCH/bench_results" --resources 1000 \
          --hours "$hours" --ticks 20 --one-commit-per-tick
        callgrind_annotate "$out/results-$hours.out" | grep 'PROGRAM TOTALS'
      done
      run valgrind --tool=callgrind --callgrind-out-file="$out/settle.out" \
        --toggle-collect='StatisticsWriter::settleAll*' "$BENCH/bench_results" --resources 1000 \
        --hours 23 --ticks 1 --one-commit-per-tick
      callgrind_annotate "$out/settle.out" | grep 'PROGRAM TOTALS' || true
      echo "(callgrind output in $out)"
      ;;
    *)
      echo "unknown: $what" >&2
      exit 2
      ;;
  esac
done
