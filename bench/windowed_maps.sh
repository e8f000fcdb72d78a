#!/usr/bin/env bash
# Maps of any size, whole process: open plus first paint at 1920 x 1080
# (KESTRA headless, minus its own start-up) beside gdal_translate -srcwin of
# the same screen window to a raw file, and the peak resident memory of each,
# for (a) a 40000 x 40000 deflate GeoTIFF with overviews, (b) an MBTiles of
# zoom levels 12 to 17 over 200 MB, (c) a 200000 x 200000 sparse GeoTIFF.
# The maps are made once into BUILD_DIR/bench-maps (a few minutes).
# Usage: bench/windowed_maps.sh [BUILD_DIR] (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-7}
maps=$build/bench-maps
mkdir -p "$maps"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v gdal_translate >/dev/null || { echo "gdal-bin is not installed" >&2; exit 1; }

maps=$maps work=$work source "$(dirname "${BASH_SOURCE[0]}")/maps.sh"

source "$(dirname "${BASH_SOURCE[0]}")/median_ms.sh"

# Peak resident kB of one run of COMMAND.
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

printf 'command 40002\n' >"$work/start.kscript"
start=$(median_ms "$build/kestra" --headless --screen 1920x1080 --script "$work/start.kscript" --transcript "$work/t")
shell=$(median_ms sh -c true)
printf '%-26s %10s %12s %7s %12s %12s\n' map "KESTRA ms" "gdal ms" ratio "KESTRA MB" "gdal MB"
for map in huge.tif tiles.mbtiles sparse.tif; do
  path=$maps/$map
  size=$(gdalinfo "$path" | awk '/^Size is/ { gsub(",", ""); print $3, $4 }')
  read -r w h <<<"$size"
  # The screen around the middle, as a fix there would show it.
  x=$((w / 2 - 960)) y=$((h / 2 - 540))
  # A fix in the middle: the first paint shows the screen around it.
  lonlat=$(echo "$((w / 2)) $((h / 2))" | gdaltransform -t_srs EPSG:4326 "$path" | awk '{ print $1, $2 }')
  read -r lon lat <<<"$lonlat"
  gga=$(awk -v lat="$lat" -v lon="$lon" 'BEGIN {
    la = lat < 0 ? -lat : lat; lo = lon < 0 ? -lon : lon
    s = sprintf("GPGGA,120000,%02d%07.4f,%s,%03d%07.4f,%s,1,08,0.9,10.0,M,0.0,M,,", int(la), (la - int(la)) * 60,
      lat < 0 ? "S" : "N", int(lo), (lo - int(lo)) * 60, lon < 0 ? "W" : "E")
    print s }')
  sum=0
  for ((i = 0; i < ${#gga}; i++)); do sum=$((sum ^ $(printf '%d' "'${gga:i:1}"))); done
  printf 'answer chooser %s\ncommand 40040\ncommand 40139\nport 0 read "$%s*%02X\\r\\n"\ncommand 40027\nidle 1\ncommand 40002\n' \
    "$path" "$gga" "$sum" >"$work/open.kscript"
  kestra=$(median_ms "$build/kestra" --headless --screen 1920x1080 --com 0=script --script "$work/open.kscript" \
    --transcript "$work/t")
  gdal=$(median_ms gdal_translate -q -of ENVI -srcwin "$x" "$y" 1920 1080 "$path" "$work/window.raw")
  kestraKb=$(peak_kb "$build/kestra" --headless --screen 1920x1080 --com 0=script --script "$work/open.kscript" \
    --transcript "$work/t")
  gdalKb=$(peak_kb gdal_translate -q -of ENVI -srcwin "$x" "$y" 1920 1080 "$path" "$work/window.raw")
  awk -v m="$map ($w x $h)" -v k="$kestra" -v s="$start" -v g="$gdal" -v h="$shell" -v kk="$kestraKb" -v gk="$gdalKb" \
    'BEGIN { printf "%-26s %10.1f %12.1f %7.2f %12.1f %12.1f\n", m, k - s, g - h, (k - s) / (g - h), kk / 1024, gk / 1024 }'
done
