#!/usr/bin/env bash
# The README's first command on a desktop: `./kestra.sh` under a virtual
# display opens the real window full screen, not the headless demo; and its
# help names every command it has.
#
#   first_run.sh BUILD_DIR     (the build the program is in, as CTest runs it)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
log=$build/first-run.log

# Every command of the dispatch at the end of kestra.sh is in its help.
help=$("$root/kestra.sh" help)
commands=$(sed -n '/^case /,/^esac/p' "$root/kestra.sh" | grep -oE '^  [a-z]+' | tr -d ' ')
for command in $commands; do
  if ! grep -q "kestra.sh $command" <<<"$help"; then
    echo "./kestra.sh help does not list '$command'"
    exit 1
  fi
done

if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xwininfo >/dev/null 2>&1; then
  echo "no virtual display (Debian: xvfb xauth x11-utils, which ./kestra.sh test installs): skipped"
  exit 77
fi

if [ "${2:-}" != "--on-display" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" --on-display
fi

# In its own session, so that it ends with everything it started.
cd "$root"
KESTRA_BUILD_DIR=$build setsid ./kestra.sh >"$log" 2>&1 </dev/null &
pid=$!
found=""
for _ in $(seq 1 600); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"kestra2"'; then
    found=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
geometry=$(xwininfo -name kestra2 2>/dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
kill -TERM -- "-$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

if [ -z "$found" ]; then
  echo "no KESTRA window appeared on the display; ./kestra.sh said:"
  cat "$log"
  exit 1
fi
if grep -q "headless" "$log"; then
  echo "./kestra.sh ran the headless demo although there is a display:"
  cat "$log"
  exit 1
fi
if [ "$geometry" != "1280x800" ]; then
  echo "the window is $geometry, not the whole 1280x800 screen"
  exit 1
fi
echo "./kestra.sh opened the window full screen ($geometry)"
