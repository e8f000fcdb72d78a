#!/usr/bin/env bash
# Share of one core the real window (Qt's offscreen platform) takes over
# SECONDS after 3 s of settling: a still map with the GPS stopped, the GPS
# running with no map (only the receive step's own timer wakes the program)
# and the demo drive on the map, the receiver replayed at 19200 baud.
# Usage: bench/idle_cpu.sh [BUILD_DIR] (default: build; SECONDS=10)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${SECONDS_MEASURED:-10}
demo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../demo" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in home.bmp home.ndx route.nmea; do ln -s "$demo/$file" "$work/$file"; done
printf 'answer chooser home.bmp\nanswer chooser home.ndx\ncommand 40040\n' >"$work/still.kscript"
printf 'command 40139\ncommand 40017\ncommand 40027\n' >"$work/no-map.kscript"
printf 'answer chooser home.bmp\nanswer chooser home.ndx\ncommand 40040\ncommand 40139\ncommand 40017\ncommand 40027\n' \
  >"$work/drive.kscript"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

share() {
  (cd "$work" && QT_QPA_PLATFORM=offscreen exec "$build/kestra" --window 800x480 \
    --com 0=replay:route.nmea --script "$1" >/dev/null 2>&1) &
  local pid=$!
  sleep 3
  local t0 s0 t1 s1
  t0=$(cpu_ticks "$pid")
  s0=$(date +%s%N)
  sleep "$seconds"
  t1=$(cpu_ticks "$pid")
  s1=$(date +%s%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v t="$((t1 - t0))" -v hz="$ticks" -v ns="$((s1 - s0))" 'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }'
}

printf '%-36s %8s\n' "real window, $seconds s" "% core"
printf '%-36s %8s\n' "still map, GPS stopped" "$(share still.kscript)"
printf '%-36s %8s\n' "GPS running, no map (receive timer)" "$(share no-map.kscript)"
printf '%-36s %8s\n' "GPS running on the map (demo drive)" "$(share drive.kscript)"
