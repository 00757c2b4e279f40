#!/usr/bin/env bash
# The real program's instructions per check, counted by callgrind, which counts the same for
# the same work whatever else the machine does (processor seconds on a shared machine vary by
# a tenth and more). bench_scale runs 100 resources every 10 s for 240 s, the program under
# callgrind on one core; its instructions are counted from 60 s to 210 s, once its first
# round is long over, while it checks at the due rate (10 a second, about 1,500 checks).
#
#   bench/under_callgrind.sh APPLICATION-FOLDER OUT-DIR [CPU [bench_scale options]]
#
# The program runs on CPU (default 4), its targets on the next. Options after CPU replace those
# above, such as "--resources 300 --period 30000 --all-due --timeout 20000": all due at once at
# every period, as after a restart, with a time limit wide enough for the slowness under
# callgrind. Prints the instructions and bench_scale's figures; OUT-DIR keeps callgrind's file
# of the window, for callgrind_annotate.
set -euo pipefail

FOLDER="$(cd "$1" && pwd)"
OUT="$(mkdir -p "$2" && cd "$2" && pwd)"
CPU="${3:-4}"
shift $(($# < 3 ? $# : 3))
BENCH="${BENCH:-build/bench/bench_scale}"

# A copy of the application whose program file starts the program under callgrind. It is not
# replaced by it: bench_scale's kill ends the shell, and the program is ended after the count.
copy="$OUT/program"
rm -rf "$copy"
mkdir -p "$copy"
cp -a "$FOLDER/velmoran" "$copy/velmoran.bin"
cp -a "$FOLDER/Resources" "$copy/Resources"
cat > "$copy/velmoran" <<WRAPPER
#!/bin/sh
valgrind --tool=callgrind --callgrind-out-file="$OUT/callgrind.%p" "\$(dirname "\$0")/velmoran.bin" "\$@" &
echo \$! > "$OUT/pid"
wait
WRAPPER
chmod +x "$copy/velmoran"
rm -f "$OUT/pid" "$OUT"/callgrind.*

taskset -c "$((CPU + 1))" "$BENCH" --resources 100 --period 10000 --seconds 240 --no-stalls \
  --cpus "$CPU" --target-cpus "$((CPU + 1))" --program "$copy" "$@" > "$OUT/bench.txt" 2>&1 &
bench=$!
while [ ! -s "$OUT/pid" ]; do sleep 1; done
pid=$(cat "$OUT/pid")
sleep 60
callgrind_control -z "$pid" > /dev/null
sleep 150
callgrind_control -d "$pid" > /dev/null
wait "$bench" || true
kill -TERM "$pid" 2> /dev/null || true
sleep 5
kill -KILL "$pid" 2> /dev/null || true

window=$(ls "$OUT"/callgrind.*.1)
echo "instructions from 60 s to 210 s: $(grep -m1 '^summary:' "$window" | cut -d' ' -f2)"
grep -E "checks recorded|since the first pass" "$OUT/bench.txt"
