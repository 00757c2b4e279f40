#!/usr/bin/env bash
# Two builds of the program at once on a disk without room: each application folder on a tmpfs
# of its own, filled to its last byte for five minutes after two with room, then room again,
# with the checks counted at the loopback targets (bench_scale --folder, --full-after,
# --full-for). Each program runs on two cores of its own, the targets of both on the rest. With
# HALF=1 each program is held to half a core besides, in a control group of its own (the
# version 1 cpu controller). Mounts and groups need root.
#
#   sudo bench/full_disk_side_by_side.sh BEFORE-APPLICATION-FOLDER AFTER-APPLICATION-FOLDER OUT-DIR [bench_scale options]
#
# Writes OUT-DIR/{before,after}.txt; the machine needs eight cores.
set -euo pipefail

BEFORE="$1"
AFTER="$2"
OUT="$3"
shift 3
BENCH="${BENCH:-build/bench/bench_scale}"
GROUPS_ROOT=/sys/fs/cgroup/cpu
mkdir -p "$OUT"

run() { # name, program, its cores, then bench_scale's options
  local name=$1 program=$2 cpus=$3 folder
  shift 3
  folder=$(mktemp -d)
  mount -t tmpfs -o size=512m tmpfs "$folder"
  local group=()
  if [ "${HALF:-0}" = 1 ]; then
    mkdir -p "$GROUPS_ROOT/vlm-$name"
    echo 100000 > "$GROUPS_ROOT/vlm-$name/cpu.cfs_period_us"
    echo 50000 > "$GROUPS_ROOT/vlm-$name/cpu.cfs_quota_us"
    group=(--cpu-group "$GROUPS_ROOT/vlm-$name")
  fi
  "$BENCH" --resources 10000 --seconds 510 --full-after 120 --full-for 300 --target-cpus 4-7 \
    "$@" --cpus "$cpus" --folder "$folder" --program "$program" "${group[@]}" \
    > "$OUT/$name.txt" 2>&1 || true
  umount "$folder"
  rmdir "$folder"
  if [ "${HALF:-0}" = 1 ]; then rmdir "$GROUPS_ROOT/vlm-$name"; fi
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
run before "$BEFORE" 0,1 "$@" &
run after "$AFTER" 2,3 "$@" &
wait
