#!/usr/bin/env bash
# Two builds of the program measured in turn by the same bench_scale on the same cores
# (before, after, before, after, ...), so that whatever else the machine does falls on both
# alike and the cores' own differences do not count.
#
#   bench/alternated.sh BEFORE-APPLICATION-FOLDER AFTER-APPLICATION-FOLDER OUT-DIR ROUNDS \
#       [bench_scale options]
#
# Writes OUT-DIR/<round>-{before,after}.txt and prints a table of their main figures. CPUS
# (default 4,5) holds the program, TARGET_CPUS (default 6,7) its targets.
set -euo pipefail

BEFORE="$1"
AFTER="$2"
OUT="$3"
ROUNDS="$4"
shift 4
BENCH="${BENCH:-build/bench/bench_scale}"
CPUS="${CPUS:-4,5}"
TARGET_CPUS="${TARGET_CPUS:-6,7}"
mkdir -p "$OUT"

for round in $(seq 1 "$ROUNDS"); do
  for build in before after; do
    folder="$BEFORE"
    [ "$build" = after ] && folder="$AFTER"
    echo "round $round, $build, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    taskset -c "$TARGET_CPUS" "$BENCH" "$@" --cpus "$CPUS" --target-cpus "$TARGET_CPUS" \
      --program "$folder" > "$OUT/$round-$build.txt" 2>&1
  done
done

field() { # file, the line's start; what follows it
  grep -m1 "^ *$2" "$1" | sed "s/^ *$2 *//"
}
echo "| round | build | checks/s | CPU, checks per CPU-s | once running | window thread | its waits (poll) | lag | longest stall | false failures |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for round in $(seq 1 "$ROUNDS"); do
  for build in before after; do
    f="$OUT/$round-$build.txt"
    echo "| $round | $build | $(field "$f" "checks recorded") | $(field "$f" "CPU") |" \
      "$(field "$f" "once running") | $(field "$f" "the window's thread") |" \
      "$(field "$f" "its waits (poll)") | $(field "$f" "lag (due to start)") |" \
      "$(field "$f" "longest stall") | $(field "$f" "false failures") |"
  done
done
