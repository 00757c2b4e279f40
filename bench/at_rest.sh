#!/usr/bin/env bash
# The program at rest, two builds in turn on the same cores: 44 resources every 10 s, offscreen,
# ROUNDS (default 3) runs of SECONDS (default 80) each. bench_scale counts, after the first
# quarter of a run, the window thread's wakeups (its voluntary switches, and its calls of poll
# where perf can count them) and its processor time.
#
#   bench/at_rest.sh BEFORE-APPLICATION-FOLDER AFTER-APPLICATION-FOLDER OUT-DIR [ROUNDS] [SECONDS]
set -euo pipefail
exec "$(dirname "$0")/alternated.sh" "$1" "$2" "$3" "${4:-3}" --resources 44 --period 10000 \
  --seconds "${5:-80}" --no-stalls
