#!/usr/bin/env bash
# Runs Kestrine under Xvfb with a window manager, types a filter, clicks the first row, saves
# a picture of the window and ends the program with Escape.
# Usage: screenshot.sh BUILD_FOLDER OUTPUT_PNG
set -euo pipefail
build=$(realpath "$1")
output=$(realpath -m "$2")
work=$(mktemp -d)
trap 'kill ${program:-} ${wm:-} ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display") XDG_RUNTIME_DIR=$work
openbox >/dev/null 2>&1 &
wm=$!
# A window mapped while openbox is still starting can stay unmapped: wait for it to announce.
for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

(cd "$build/data" && exec "$build/app/kestrine") &
program=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Kestrine 0\.9$' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 50 410 click 1
xdotool type --delay 40 'ld a,'
xdotool mousemove --window "$window" 150 30 click 1
sleep 0.5
mkdir -p "$(dirname "$output")"
import -window "$window" -frame "$output" 2>/dev/null || import -window "$window" "$output"
xdotool key Escape
wait "$program"
echo "saved $output"
