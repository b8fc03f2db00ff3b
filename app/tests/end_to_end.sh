#!/usr/bin/env bash
# The built program in a real X server under a window manager, driven like a user drives it.
# Usage: end_to_end.sh KESTRINE_BINARY CATALOGUE_FILE
set -euo pipefail
export KESTRINE_TITLE="Kestrine 0.9"

kestrine=$(realpath "$1")
catalogue=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x_session.sh"

folder=$work/catalogue
mkdir "$folder"
cp "$catalogue" "$folder/z80s.db"
checksum=$(sha256sum <"$folder/z80s.db")

# Starts, shows the list, narrows it while typing, and ends on Escape.
start_program "$folder"
full=$(list_ink)
[[ $full -gt 3 ]] || fail "the list looks empty at start ($full)"
echo "ok: the list is filled at start"
click_control mnemonic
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
