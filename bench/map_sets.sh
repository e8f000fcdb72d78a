#!/usr/bin/env bash
# Map sets, whole process: loading a set of 1000 small GeoTIFF sheets (a
# 40 x 25 grid, made once into BUILD_DIR/bench-maps/set-1000 with
# gdal_translate) with File, Load map set in KESTRA headless, beside
# gdalbuildvrt over the same files; KESTRA's start-up alone for reference.
# Usage: bench/map_sets.sh [BUILD_DIR] (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-7}
sheets=$build/bench-maps/set-1000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v gdalbuildvrt >/dev/null || { echo "gdal-bin is not installed" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/median_ms.sh"

if [ ! -f "$sheets/s999.tif" ]; then
  mkdir -p "$sheets"
  gdal_create -q -of GTiff -outsize 64 64 -bands 3 -burn 200 -a_srs EPSG:4326 -a_ullr 0 0.01 0.01 0 "$work/base.tif"
  for i in $(seq 0 999); do
    x=$((i % 40)) y=$((i / 40))
    read -r west north east south < <(awk -v x="$x" -v y="$y" 'BEGIN { printf "%.2f %.2f %.2f %.2f\n", x / 100, 1 - y / 100, (x + 1) / 100, 1 - (y + 1) / 100 }')
    gdal_translate -q -a_ullr "$west" "$north" "$east" "$south" "$work/base.tif" "$sheets/s$i.tif"
  done
fi

printf 'command 40002\n' >"$work/start.kscript"
printf 'answer chooser %s\ncommand 40150\ncommand 40002\n' "$sheets/s0.tif" >"$work/load.kscript"
start=$(median_ms "$build/kestra" --headless --screen 1920x1080 --script "$work/start.kscript" --transcript "$work/t")
load=$(median_ms "$build/kestra" --headless --screen 1920x1080 --script "$work/load.kscript" --transcript "$work/t")
vrt=$(median_ms gdalbuildvrt -q "$work/set.vrt" "$sheets"/*.tif)
printf '%-34s %10s\n' "1000 sheets" "ms"
printf '%-34s %10.1f\n' "KESTRA start and exit" "$start" "KESTRA load, first paint and exit" "$load" \
  "gdalbuildvrt" "$vrt"
awk -v k="$load" -v g="$vrt" 'BEGIN { printf "%-34s %10.2f\n", "KESTRA / gdalbuildvrt", k / g }'
