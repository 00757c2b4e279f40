#!/usr/bin/env bash
# README.md's "Killed in the middle": the real program killed (SIGKILL) at random moments of
# a password change, changing to a password and back, on a workspace of 2,000 paused
# resources with a week of statistics; after each kill it is started again and the files are
# checked (one known key, whole, the same rows, nothing left beside them). CTest runs the same
# test function with 200 resources and 3 kills.
#
#   bench/killed_in_the_middle.sh [BUILD-DIR]
#
# VLM_KILL_SEED repeats a run (the seed is printed); VLM_KILL_RESOURCES and VLM_KILLS change
# its size.
set -euo pipefail

BUILD="${1:-build}"
export VLM_KILL_RESOURCES="${VLM_KILL_RESOURCES:-2000}"
export VLM_KILLS="${VLM_KILLS:-20}"
export QT_QPA_PLATFORM=offscreen
# Longer than Qt Test's five minutes for one test function.
export QTEST_FUNCTION_TIMEOUT=3600000
VELMORAN_LOCK_DIR="$(mktemp -d)"
export VELMORAN_LOCK_DIR
trap 'rm -rf "$VELMORAN_LOCK_DIR"' EXIT

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s)
"$BUILD/tests/app/tst_killedinthemiddle" passwordChangeKilledAtRandomMoments
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "wall time: $(($(date +%s) - start)) s"
