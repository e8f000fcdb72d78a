#!/usr/bin/env bash
# Whole-process time of drawing bench/shapes' two layers (written by
# bench_shapes into $TMPDIR/kestra-bench-shapes) onto an empty 2048 x 2048 map,
# KESTRA headless beside gdal_rasterize on the same files; median of RUNS.
# Usage: bench/shapes_vs_gdal.sh [BUILD_DIR] (default: build)
set -euo pipefail
build=${1:-build}
runs=${RUNS:-7}
layers=${TMPDIR:-/tmp}/kestra-bench-shapes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The benchmark writes the layers afresh (and gives its in-process figures).
"$build/bench_shapes" --benchmark_min_time=0.001 >/dev/null 2>&1

source "$(dirname "${BASH_SOURCE[0]}")/median_ms.sh"

printf '%-16s %12s %16s %8s\n' layer "KESTRA ms" "gdal_rasterize ms" ratio
for layer in lines points; do
  script=$work/$layer.kscript
  printf 'answer dialog 129 press 6\nanswer chooser %s\ncommand 40085\ncommand 40002\n' "$layers/$layer.shp" >"$script"
  kestra=$(median_ms "$build/kestra" --headless --script "$script" --transcript "$work/t")
  if command -v gdal_rasterize >/dev/null; then
    gdal=$(median_ms gdal_rasterize -q -burn 255 -ts 2048 2048 -ot Byte "$layers/$layer.shp" "$work/$layer.tif")
    ratio=$(awk -v k="$kestra" -v g="$gdal" 'BEGIN { printf "%.2f", k / g }')
  else
    gdal="(not installed)" ratio=-
  fi
  printf '%-16s %12s %16s %8s\n' "$layer" "$kestra" "$gdal" "$ratio"
done
