#!/usr/bin/env bash
# KESTRA's one entry point for building, running and testing.
#
#   ./kestra.sh [OPTIONS...]   build if needed, then run the demo: in the real window where there
#                              is a display, else headless with screenshots in demo-out/
#                              (with OPTIONS: KESTRA itself with them, e.g. --com 0=/dev/ttyUSB0)
#   ./kestra.sh demo [OPTIONS] the demo with extra options, e.g. ./kestra.sh demo --window 800x480
#   ./kestra.sh run [OPTIONS]  KESTRA itself with OPTIONS (run --help lists the program's options)
#   ./kestra.sh test           install what is missing, build everything, run every test
#   ./kestra.sh check          the whole test suite under AddressSanitizer and UBSan
#   ./kestra.sh fuzz [SECONDS] run every fuzz target for a short time (30 s each by default;
#                              `fuzz 600` soaks each for ten minutes)
#   ./kestra.sh soak [SECONDS] the demo drive in the real window (offscreen) under ASan and UBSan for
#                              ten minutes by default, resident memory sampled: it must stay flat
#   ./kestra.sh bench [ARGS]   build and run every benchmark (ARGS go to each, e.g. --benchmark_filter=X)
#   ./kestra.sh help           this list
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"
ROOT=$PWD
JOBS=$(nproc 2>/dev/null || echo 2)

# The tests that run this script point it at the build they are in.
BUILD_DIR=${KESTRA_BUILD_DIR:-$ROOT/build}
CHECK_DIR=$ROOT/build-check
FUZZ_DIR=$ROOT/build-fuzz
SOAK_DIR=$ROOT/build-soak

# What building and running the program needs; the tests and benchmarks add
# their own (the real window's X server, the reference tools they compare with).
PACKAGES=(build-essential cmake pkg-config libfreetype-dev libfontconfig-dev fonts-dejavu-core
  fonts-wqy-microhei libpng-dev libjpeg-dev qt6-base-dev libxml2-dev libgdal-dev libproj-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev googletest libbenchmark-dev libxml2-utils gpsbabel
  geographiclib-tools xvfb xauth x11-utils gdal-bin gpsd gpsd-clients libpixman-1-dev)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

say() { echo "kestra.sh: $*" >&2; }

missing_packages() {
  local p
  for p in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
      echo "$p"
    fi
  done
}

# Installs the Debian packages that are not there yet; apt-get update runs only
# when something is missing.
install_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    say "not a Debian system: make sure these are installed: $*"
    return 0
  fi
  local missing
  missing=$(missing_packages "$@" | tr '\n' ' ')
  if [ -z "${missing// /}" ]; then
    return 0
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  say "installing $missing"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  # shellcheck disable=SC2086
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing </dev/null
}

configure() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

build() {
  local dir=$1
  shift
  cmake --build "$dir" -j "$JOBS" "$@"
}

# One test at a time unless KESTRA_TEST_JOBS says otherwise: tests that share
# a fixture file or a port must not race.
run_tests() {
  local dir=$1
  (cd "$dir" && ctest --output-on-failure -j "${KESTRA_TEST_JOBS:-1}")
}

has_display() { [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; }

# The program, built if needed.
build_program() {
  install_packages "${PACKAGES[@]}"
  if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
    configure "$BUILD_DIR"
  else
    # The demo alone needs none of the test tools.
    configure "$BUILD_DIR" -DKESTRA_TESTS=OFF -DKESTRA_BENCH=OFF
  fi
  # Quiet unless it fails, so the program's own output stands alone.
  if ! build "$BUILD_DIR" --target kestra >"$BUILD_DIR/kestra-build.log" 2>&1; then
    cat "$BUILD_DIR/kestra-build.log" >&2
    say "the build failed"
    exit 1
  fi
}

# The demo with the options given added to its own.
command_demo() {
  build_program
  if [ ! -f "$ROOT/demo/start.kscript" ]; then
    say "the demo is missing (demo/start.kscript)"
    exit 1
  fi
  run_demo "$BUILD_DIR/kestra" "$@"
}

# The program with options, as they say; else the demo.
run_program() {
  build_program
  local kestra=$BUILD_DIR/kestra
  if [ $# -gt 0 ]; then
    exec "$kestra" "$@"
  fi
  if [ -f "$ROOT/demo/start.kscript" ]; then
    run_demo "$kestra"
    return
  fi
  # Without the demo, a short headless run shows that it starts.
  local script=$BUILD_DIR/first-run.kscript
  cat >"$script" <<'KSCRIPT'
# Accept the warning, open and close the About box, show the state, leave.
command 40003
dump
command 40002
KSCRIPT
  "$kestra" --headless --script "$script"
}

# The bundled demo: a map moving under a simulated receiver. With a display
# and the real window it opens full screen; otherwise it runs headless and
# leaves screenshots in demo-out/.
run_demo() {
  local kestra=$1
  shift
  cd "$ROOT/demo"
  # The real window is the module beside the program.
  local why="no display"
  if has_display; then
    if [ -f "$BUILD_DIR/libkestra_window.so" ]; then
      exec "$kestra" --com 0=replay:route.nmea --script start.kscript "$@"
    fi
    why="this build has no real window (Qt 6 was not found)"
  fi
  if [ $# -gt 0 ]; then
    say "$why: the demo runs headless, without $*"
  fi
  say "$why: running the demo headless (a few seconds)"
  mkdir -p "$ROOT/demo-out"
  rm -f "$ROOT"/demo-out/*.png
  rm -rf "$ROOT/demo-out/kestra"
  # The fast drive's track is the demo's, kept beside its pictures.
  export XDG_DATA_HOME=$ROOT/demo-out
  "$kestra" --headless --screen 640x480 --com 0=replay:route.nmea --script headless-drive.kscript \
    --transcript "$ROOT/demo-out/drive.transcript"
  "$kestra" --headless --screen 640x480 --com 0=replay:route.nmea --script headless-utm.kscript \
    --transcript "$ROOT/demo-out/utm.transcript"
  "$kestra" --headless --screen 640x480 --com 0=script --script headless-sheets.kscript \
    --transcript "$ROOT/demo-out/sheets.transcript"
  "$kestra" --headless --screen 640x480 --script headless-terrain.kscript \
    --transcript "$ROOT/demo-out/terrain.transcript"
  say "pictures of the demo:"
  find "$ROOT/demo-out" -name '*.png' | sort
  say "the drive's recorded track:"
  find "$ROOT/demo-out/kestra/tracks" -name '*.gpx' 2>/dev/null | sort
}

command_test() {
  install_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
  configure "$BUILD_DIR" -DKESTRA_TESTS=ON -DKESTRA_BENCH=ON
  build "$BUILD_DIR"
  run_tests "$BUILD_DIR"
  # A few seconds of each fuzz target on its seeds, where clang can build them.
  if fuzzer_runtime_present; then
    build_fuzzers
    run_fuzzers 3
  else
    say "no clang fuzzer runtime: the fuzz smoke is left out"
  fi
}

command_check() {
  install_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
  configure "$CHECK_DIR" -DKESTRA_SANITIZE=ON -DKESTRA_TESTS=ON -DKESTRA_BENCH=OFF
  build "$CHECK_DIR"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  if [ -f "$ROOT/.ci/lsan.supp" ]; then
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/.ci/lsan.supp}
  fi
  run_tests "$CHECK_DIR"
}

# clang with its libFuzzer runtime (Debian: clang and libclang-rt-14-dev).
fuzzer_runtime_present() {
  command -v clang++ >/dev/null 2>&1 || return 1
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1
}

FUZZ_TARGETS=()
build_fuzzers() {
  CC=clang CXX=clang++ configure "$FUZZ_DIR" -DKESTRA_FUZZ=ON -DKESTRA_WITH_QT=OFF -DKESTRA_TESTS=OFF \
    -DKESTRA_BENCH=OFF
  local source
  FUZZ_TARGETS=()
  for source in "$ROOT"/fuzz/*.cpp; do
    [ -e "$source" ] || continue
    FUZZ_TARGETS+=("fuzz_$(basename "$source" .cpp)")
  done
  if [ ${#FUZZ_TARGETS[@]} -gt 0 ]; then
    build "$FUZZ_DIR" --target "${FUZZ_TARGETS[@]}"
  fi
}

# Each target for SECONDS on the committed seeds plus what earlier runs found.
run_fuzzers() {
  local seconds=$1
  if [ ${#FUZZ_TARGETS[@]} -eq 0 ]; then
    say "no fuzz targets in fuzz/"
    return 0
  fi
  local failed=() target name corpus
  for target in "${FUZZ_TARGETS[@]}"; do
    name=${target#fuzz_}
    # New inputs go to the build folder; the committed corpus only seeds.
    corpus=$FUZZ_DIR/corpus/$name
    mkdir -p "$corpus" "$FUZZ_DIR/artifacts"
    local seeds=()
    if [ -d "$ROOT/fuzz/corpus/$name" ]; then
      seeds=("$ROOT/fuzz/corpus/$name")
    else
      say "fuzz target $name has no seeds in fuzz/corpus/$name"
    fi
    say "fuzzing $name for $seconds s"
    if ! "$FUZZ_DIR/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$FUZZ_DIR/artifacts/$name-" "$corpus" "${seeds[@]}"; then
      failed+=("$name")
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    say "fuzz targets that found a fault: ${failed[*]} (inputs in $FUZZ_DIR/artifacts)"
    return 1
  fi
  say "every fuzz target ran clean"
}

command_fuzz() {
  local seconds=${1:-30}
  install_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
  build_fuzzers
  run_fuzzers "$seconds"
}

resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# The demo drive in the real window on Qt's offscreen platform, built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Resident memory is sampled
# every 10 s; after the first minute (or the first half of a shorter run) it
# must not grow by more than 16 MB, and no sanitizer may have spoken. A small
# quarantine keeps freed blocks from passing for growth.
command_soak() {
  local seconds=${1:-600}
  install_packages "${PACKAGES[@]}"
  configure "$SOAK_DIR" -DKESTRA_SANITIZE=ON -DKESTRA_WITH_QT=ON -DKESTRA_TESTS=OFF -DKESTRA_BENCH=OFF
  build "$SOAK_DIR" --target kestra
  local log=$SOAK_DIR/soak
  rm -f "$log".*
  local settle=$((seconds < 120 ? seconds / 2 : 60))
  (
    cd "$ROOT/demo"
    XDG_DATA_HOME=$SOAK_DIR/data QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16:abort_on_error=1:log_path=$log.sanitizer \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$log.sanitizer \
      exec "$SOAK_DIR/kestra" --window 800x600 --com 0=replay:route.nmea --script start.kscript
  ) >"$log.out" 2>&1 &
  local pid=$! elapsed=0 rss settled=0 peak=0
  say "soaking the demo drive for $seconds s (process $pid)"
  while [ "$elapsed" -lt "$seconds" ] && kill -0 "$pid" 2>/dev/null; do
    sleep 10
    elapsed=$((elapsed + 10))
    rss=$(resident_kb "$pid")
    echo "$elapsed s: $rss kB" | tee -a "$log.rss" >&2
    if [ "$elapsed" -eq "$settle" ]; then settled=$rss; fi
    if [ "$elapsed" -gt "$settle" ] && [ "$rss" -gt "$peak" ]; then peak=$rss; fi
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || true
    cat "$log.out" "$log".sanitizer* 2>/dev/null >&2 || true
    say "the program ended before the soak did"
    return 1
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  if compgen -G "$log.sanitizer*" >/dev/null; then
    cat "$log".sanitizer* >&2
    say "a sanitizer reported a fault"
    return 1
  fi
  if [ "$peak" -gt $((settled + 16384)) ]; then
    say "resident memory grew from $settled kB to $peak kB after the first minute"
    return 1
  fi
  say "soak clean: resident memory $settled kB after settling, at most $peak kB after"
}

command_bench() {
  install_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
  configure "$BUILD_DIR" -DKESTRA_BENCH=ON
  local targets=() source
  for source in "$ROOT"/bench/*.cpp; do
    [ -e "$source" ] || continue
    targets+=("bench_$(basename "$source" .cpp)")
  done
  if [ ${#targets[@]} -eq 0 ]; then
    say "no benchmarks in bench/"
    return 0
  fi
  # The program too, for the whole-process comparisons below.
  build "$BUILD_DIR" --target "${targets[@]}" kestra
  # What the benchmarks record goes to the build folder, not the user's.
  export XDG_DATA_HOME=$BUILD_DIR/bench-data
  local target
  for target in "${targets[@]}"; do
    say "running $target"
    "$BUILD_DIR/$target" "$@"
  done
  # Whole-process comparisons with the tools users measure us against.
  local script
  for script in "$ROOT"/bench/*.sh; do
    [ -x "$script" ] || continue
    say "running $(basename "$script")"
    "$script" "$BUILD_DIR"
  done
}

# The comment at the top of this file, every command in it.
usage() { sed -n '2,/^[^#]/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'; }

case "${1:-}" in
  test) command_test ;;
  check) command_check ;;
  fuzz) shift; command_fuzz "$@" ;;
  soak) shift; command_soak "$@" ;;
  bench) shift; command_bench "$@" ;;
  help | -h | --help) usage ;;
  run) shift; run_program "$@" ;;
  demo) shift; command_demo "$@" ;;
  "" | -*) run_program "$@" ;;
  *)
    say "unknown command '$1'"
    usage >&2
    exit 2
    ;;
esac
