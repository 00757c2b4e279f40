#!/usr/bin/env bash
# The real program's start on a large workspace, up to its main window: the time from the
# launch to the log's first line ("Starting application."), to its "Successfully connected to
# all internal databases." and to the main window mapped on a display of its own (Xvfb without
# a window manager; the window's MapNotify as the root window reports it). Builds take turns
# on the same files. Each start has the workspace copied afresh beside a copy of the program
# and synced; then either the system's caches are dropped (as root: the program and its
# libraries come from the disk too) or the files are read once (from the cache). Once the
# window shows, the program is killed (no quit, no backup).
#
#   bench/start_to_window.sh WORKSPACE-FOLDER OUT-DIR ROUNDS APPLICATION-FOLDER...
#
# WORKSPACE-FOLDER keeps the workspace (its Workspace/ and System/) for the next runs, another
# build's too. The first run makes it with the benchmarks in BENCH (default build/bench): the
# 1,000 resources of bench_bigstatistics `start` with 30 days at a 5-minute period, their
# statistics file topped up by bench_quitbackup with MIB (default 1000) MiB of rows of 10,000
# characters; then the first application folder starts on it once and is asked to quit
# (SIGTERM), so that every start measured is a second start. That quit purges the days past
# the period kept and compacts the file: about 1 GiB is left. The program runs from
# WORKSPACE-FOLDER/run, the same folder in every run, so that the location it stored stays
# (one run at a time on a workspace). CPUS (default 4,5) holds the program, TARGET_CPUS
# (default 6,7) the display and this script.
set -euo pipefail

WORKSPACE="$(realpath -m "$1")"
OUT="$(realpath -m "$2")"
ROUNDS="$3"
shift 3
APPS=()
for app in "$@"; do APPS+=("$(realpath "$app")"); done
BENCH="$(realpath -m "${BENCH:-build/bench}")"
CPUS="${CPUS:-4,5}"
TARGET_CPUS="${TARGET_CPUS:-6,7}"
LIMIT=120
RUN="$WORKSPACE/run"
mkdir -p "$OUT/home" "$OUT/lock"
taskset -cp "$TARGET_CPUS" $$ > /dev/null

display=90
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp 2> "$OUT/xvfb.txt" &
xvfb=$!
trap 'kill "$xvfb" 2> /dev/null || true' EXIT
until xdpyinfo -display ":$display" > /dev/null 2>&1; do sleep 0.1; done

# Each line as it comes, after the moment it came (seconds since the epoch).
stamp() { while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done; }
# The moment of the first line that matches, less the start; empty when none does.
after() { awk -v t0="$3" -v re="$2" '$0 ~ re { printf "%.3f", $1 - t0; exit }' "$1"; }

# The program in RUN with a fresh copy of the workspace: an application folder and the
# workspace folders (the first time, the folder where they were made).
lay() {
  rm -rf "$RUN"
  cp -a "$1/." "$RUN/"
  cp -a "${2:-$WORKSPACE}/Workspace" "${2:-$WORKSPACE}/System" "$RUN/"
  sync
}

# One start of the program in RUN, its files in OUT/NAME.*, kept running once its window
# shows. Sets `pid`, `begun`, `connected` and `window` (seconds from the launch, empty when
# not seen).
start() {
  local name=$1
  touch "$RUN/System/AppLog.dat"
  tail -n 0 -F "$RUN/System/AppLog.dat" 2> /dev/null > >(stamp > "$OUT/$name.log") &
  local tail=$!
  stdbuf -oL xev -display ":$display" -root -event substructure > >(stamp > "$OUT/$name.x") &
  local xev=$!
  sleep 0.5
  local t0=$EPOCHREALTIME
  env -u QT_QPA_PLATFORM DISPLAY=":$display" HOME="$OUT/home" VELMORAN_LOCK_DIR="$OUT/lock" \
    taskset -c "$CPUS" "$RUN/velmoran" > "$OUT/$name.out" 2>&1 &
  pid=$!
  begun='' connected='' window=''
  local waited=0
  while kill -0 "$pid" 2> /dev/null && [ "$waited" -lt $((LIMIT * 20)) ]; do
    begun=$(after "$OUT/$name.log" 'Starting application' "$t0")
    connected=$(after "$OUT/$name.log" 'Successfully connected to all internal databases' "$t0")
    # The second line of a MapNotify names the window mapped; menus and tips override.
    window=$(awk -v t0="$t0" '/MapNotify/ { at = $1; next }
      at && /override NO/ { printf "%.3f", at - t0; exit } { at = 0 }' "$OUT/$name.x")
    [ -n "$connected" ] && [ -n "$window" ] && break
    sleep 0.05
    waited=$((waited + 1))
  done
  local id
  id=$(awk '/MapNotify/ { m = 1; next } m && /override NO/ { sub(/.*window /, ""); sub(/,.*/, "");
    print; exit } { m = 0 }' "$OUT/$name.x")
  [ -n "$id" ] && xprop -display ":$display" -id "$id" WM_NAME _NET_WM_PID >> "$OUT/$name.out" 2>&1
  kill "$tail" "$xev" 2> /dev/null || true
  cp "$RUN/System/AppLog.dat" "$OUT/$name.applog"
}

if [ ! -d "$WORKSPACE/Workspace" ]; then
  echo "making the workspace in $WORKSPACE, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  mkdir -p "$WORKSPACE/make"
  "$BENCH/bench_bigstatistics" start "$WORKSPACE/make" > "$WORKSPACE/made.txt"
  made="$WORKSPACE/make/300000"
  "$BENCH/bench_quitbackup" "$made" "${MIB:-1000}" >> "$WORKSPACE/made.txt"
  rm -rf "$made/Workspace/Databases/Backups"/*
  lay "${APPS[0]}" "$made"
  start first
  quit=$EPOCHREALTIME
  kill -TERM "$pid"
  wait "$pid" || true
  quit=$(awk -v a="$quit" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
  rm -rf "$RUN/Workspace/Databases/Backups"/*
  cp -a "$RUN/Workspace" "$RUN/System" "$WORKSPACE/"
  rm -rf "$WORKSPACE/make"
  echo "first start: connected $connected s, window $window s; quit in $quit s" |
    tee -a "$WORKSPACE/made.txt"
fi
echo "ResourcesStats.db: $(stat -c %s "$WORKSPACE/Workspace/Databases/ResourcesStats.db" |
  awk '{ printf "%.1f", $1 / 1048576 }') MiB"

rows=()
for round in $(seq 1 "$ROUNDS"); do
  for build in "${!APPS[@]}"; do
    for cache in disk cache; do
      lay "${APPS[$build]}"
      if [ "$cache" = disk ]; then
        echo 3 > /proc/sys/vm/drop_caches
      else
        cat "$RUN/Workspace/Databases/"*.db > /dev/null
      fi
      load=$(cut -d' ' -f1-3 /proc/loadavg)
      start "$round-$build-$cache"
      kill -KILL "$pid" 2> /dev/null || true
      wait "$pid" 2> /dev/null || true
      times="${begun:--} s | ${connected:--} s | ${window:--} s"
      rows+=("| $round | ${APPS[$build]} | from the $cache | $times | $load |")
      echo "round $round, ${APPS[$build]}, from the $cache: $times (load average $load)"
    done
  done
done
rm -rf "$RUN"
# A start measured is a second start: nothing made, no first time.
if grep -l -e 'does not exist' -e 'first time' "$OUT"/[0-9]*.log; then
  echo "These starts were not second starts: see their logs above."
fi

echo "| round | build | files | log begun | connected | window | load average |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
