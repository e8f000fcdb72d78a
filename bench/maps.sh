# Sourced by bench/windowed_maps.sh, and run by bench_windowed: the large
# maps of the windowed benchmarks, made once into $maps (a few minutes).
# Usage: bash bench/maps.sh MAPS_DIR
set -euo pipefail
maps=${maps:-${1:?where to make the maps}}
mkdir -p "$maps"
work=${work:-$(mktemp -d)}

# (a) A constant colour, deflated in 256 x 256 tiles, with internal overviews.
if [ ! -f "$maps/huge.tif" ]; then
  echo "making $maps/huge.tif" >&2
  gdal_create -q -of GTiff -outsize 40000 40000 -bands 3 -burn 200 -burn 220 -burn 180 -co TILED=YES \
    -co COMPRESS=DEFLATE -co ZLEVEL=1 -a_srs EPSG:4326 -a_ullr 0 1 1 0 "$maps/huge.tmp.tif"
  gdaladdo -q -r average "$maps/huge.tmp.tif" 2 4 8 16 32 64
  mv "$maps/huge.tmp.tif" "$maps/huge.tif"
fi
# (b) Noise (which JPEG cannot squeeze) at zoom 17 on the Web Mercator tile
# grid, 16384 x 16384 pixels: 4096 tiles at 17, overviews down to 12.
if [ ! -f "$maps/tiles.mbtiles" ]; then
  echo "making $maps/tiles.mbtiles" >&2
  head -c $((4096 * 4096 * 3)) /dev/urandom >"$work/noise.raw"
  printf 'ENVI\nsamples = 4096\nlines = 4096\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\ninterleave = bip\nbyte order = 0\n' >"$work/noise.hdr"
  res=1.1943285668550503
  x0=$(awk -v r=$res 'BEGIN { printf "%.10f", -20037508.342789244 + 65536 * 256 * r }')
  y0=$(awk -v r=$res 'BEGIN { printf "%.10f", 20037508.342789244 - 65280 * 256 * r }')
  tiles=()
  for ty in 0 1 2 3; do
    for tx in 0 1 2 3; do
      ax=$(awk -v a="$x0" -v r=$res -v t=$tx 'BEGIN { printf "%.10f", a + t * 4096 * r }')
      ay=$(awk -v a="$y0" -v r=$res -v t=$ty 'BEGIN { printf "%.10f", a - t * 4096 * r }')
      bx=$(awk -v a="$ax" -v r=$res 'BEGIN { printf "%.10f", a + 4096 * r }')
      by=$(awk -v a="$ay" -v r=$res 'BEGIN { printf "%.10f", a - 4096 * r }')
      gdal_translate -q -of VRT -a_srs EPSG:3857 -a_ullr "$ax" "$ay" "$bx" "$by" "$work/noise.raw" \
        "$work/part$tx$ty.vrt"
      tiles+=("$work/part$tx$ty.vrt")
    done
  done
  gdalbuildvrt -q "$work/noise.vrt" "${tiles[@]}"
  gdal_translate -q -of MBTiles -co TILE_FORMAT=JPEG -co QUALITY=90 "$work/noise.vrt" "$maps/tiles.tmp.mbtiles"
  gdaladdo -q -r average "$maps/tiles.tmp.mbtiles" 2 4 8 16 32
  mv "$maps/tiles.tmp.mbtiles" "$maps/tiles.mbtiles"
fi
# (c) Sparse: no tile is written, so the file is a few megabytes of index.
if [ ! -f "$maps/sparse.tif" ]; then
  gdal_create -q -of GTiff -outsize 200000 200000 -bands 3 -co TILED=YES -co COMPRESS=DEFLATE -co BIGTIFF=YES \
    -co SPARSE_OK=TRUE -a_srs EPSG:4326 -a_ullr 0 1 1 0 "$maps/sparse.tif"
fi

