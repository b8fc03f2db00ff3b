#!/usr/bin/env bash
# The built program in a real X server under a window manager, driven like a user drives it.
# Usage: end_to_end.sh KESTRINE_BINARY CATALOGUE_FILE
set -euo pipefail

kestrine=$(realpath "$1")
catalogue=$(realpath "$2")
work=$(mktemp -d)
program_pid=
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
    [[ -n ${wm_pid:-} ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [[ -s $work/stderr ]] && sed 's/^/  program: /' "$work/stderr" >&2
    exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
wm_pid=$!
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Starts the program in the given folder and waits until its window is mapped and focused.
start_program() {
    (cd "$1" && exec "$kestrine") 2>>"$work/stderr" &
    program_pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Kestrine 0\.9$' | head -1) ||
        fail "no window appeared"
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    sleep 0.3
}

# Waits up to the given seconds for the program to end; fails unless it ended with code 0.
expect_exit_zero_within() {
    local seconds=$1 what=$2
    for _ in $(seq $((seconds * 20))); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$program_pid" 2>/dev/null && fail "$what: still running after ${seconds}s"
    local code=0
    wait "$program_pid" || code=$?
    program_pid=
    [[ $code -eq 0 ]] || fail "$what: exit code $code"
    echo "ok: $what ends with exit code 0"
}

# The share of dark (text) pixels inside the list, in thousandths.
list_ink() {
    import -window "$window" "$work/shot.png"
    convert "$work/shot.png" -crop 630x370+5+25 -colorspace Gray -threshold 50% \
        -format '%[fx:int((1-mean)*1000)]' info:
}

folder=$work/catalogue
mkdir "$folder"
cp "$catalogue" "$folder/z80s.db"
checksum=$(sha256sum <"$folder/z80s.db")

# Starts, shows the list, narrows it while typing, and ends on Escape.
start_program "$folder"
full=$(list_ink)
[[ $full -gt 3 ]] || fail "the list looks empty at start ($full)"
echo "ok: the list is filled at start"
xdotool mousemove --window "$window" 50 410 click 1
xdotool type --delay 30 'ld sp'
sleep 0.5
narrowed=$(list_ink)
[[ $narrowed -lt $full && $narrowed -gt 0 ]] || fail "typing did not narrow the list ($full -> $narrowed)"
echo "ok: typing narrows the list ($full -> $narrowed)"
xdotool key Escape
expect_exit_zero_within 1 "Escape"

start_program "$folder"
wmctrl -c 'Kestrine 0.9'
expect_exit_zero_within 2 "the close request"

start_program "$folder"
xdotool key alt+F4
expect_exit_zero_within 2 "Alt+F4"

[[ $(sha256sum <"$folder/z80s.db") == "$checksum" ]] || fail "the catalogue file changed"
[[ $(ls -A "$folder") == z80s.db ]] || fail "files were left beside the catalogue: $(ls -A "$folder")"
echo "ok: the catalogue file and its folder are unchanged"

# A missing catalogue: the error box first, then an empty list.
empty=$work/empty
mkdir "$empty"
(cd "$empty" && exec "$kestrine") 2>"$work/stderr" &
program_pid=$!
box=$(timeout 10 xdotool search --sync --onlyvisible --name '^Error$' | head -1) ||
    fail "no error box for a missing catalogue"
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
sleep 0.5
xdotool search --onlyvisible --name '^Error$' >/dev/null && fail "the error box stayed"
window=$(xdotool search --onlyvisible --name '^Kestrine 0\.9$' | head -1)
[[ $(list_ink) -eq 0 ]] || fail "the list is not empty after a missing catalogue"
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key Escape
expect_exit_zero_within 1 "Escape after the error box"
[[ -z $(ls -A "$empty") ]] || fail "a missing catalogue was created"
echo "ok: a missing catalogue shows the box, then an empty list, and creates nothing"

# No display at all, and one that cannot be reached.
for display in "" ":999"; do
    code=0
    DISPLAY=$display timeout 5 "$kestrine" 2>"$work/stderr" || code=$?
    [[ $code -eq 0 ]] || fail "without a display (DISPLAY='$display'): exit code $code"
    [[ $(wc -l <"$work/stderr") -eq 1 ]] || fail "without a display: expected one line on stderr"
done
echo "ok: without a display the program ends at once with exit code 0"
