#!/usr/bin/env bash
# Whole-process time of loading a SIDE x SIDE 24-bit BMP as the map, KESTRA
# headless minus its own start-up (the same run without the load), beside
# `cat` of the file to /dev/null; median of RUNS, the file in the page cache.
# Usage: bench/picture_vs_cat.sh [BUILD_DIR] (default: build; SIDE=8000)
set -euo pipefail
build=${1:-build}
runs=${RUNS:-9}
side=${SIDE:-8000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; printf "\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
picture=$work/map.bmp
stride=$(((side * 3 + 3) / 4 * 4))
{
  printf 'BM'; le32 $((54 + stride * side)); le32 0; le32 54
  le32 40; le32 "$side"; le32 "$side"; printf '\x01\x00\x18\x00'; le32 0; le32 $((stride * side))
  le32 2835; le32 2835; le32 0; le32 0
  head -c $((stride * side)) /dev/urandom
} >"$picture"
sync "$picture"

printf 'answer chooser %s\nanswer chooser cancel\ncommand 40040\ncommand 40002\n' "$picture" >"$work/load.kscript"
printf 'command 40002\n' >"$work/start.kscript"
grep -q '^chooser.*map.bmp' <("$build/kestra" --headless --script "$work/load.kscript" --transcript /dev/stdout) ||
  { echo "the load did not run" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/median_ms.sh"

cat "$picture" >/dev/null
load=$(median_ms "$build/kestra" --headless --script "$work/load.kscript" --transcript "$work/t")
start=$(median_ms "$build/kestra" --headless --script "$work/start.kscript" --transcript "$work/t")
reading=$(median_ms sh -c "cat '$picture' >/dev/null")
shell=$(median_ms sh -c true)
awk -v l="$load" -v s="$start" -v r="$reading" -v h="$shell" -v side="$side" 'BEGIN {
  printf "%-22s %10s %12s %8s\n", "picture", "KESTRA ms", "cat ms", "ratio"
  printf "%-22s %10.1f %12.1f %8.2f\n", side "x" side " BMP", l - s, r - h, (l - s) / (r - h)
}'
