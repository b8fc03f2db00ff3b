#!/usr/bin/env bash
# The built program in a real X server under a window manager, driven like a user drives it.
# Usage: end_to_end.sh KESTRINE_BINARY CATALOGUE_FILE
set -euo pipefail

kestrine=$(realpath "$1")
catalogue=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x_session.sh"

folder=$work/catalogue
mkdir "$folder"
cp "$catalogue" "$folder/z80s.db"
checksum=$(sha256sum <"$folder/z80s.db")

# Starts, shows the list, narrows it while typing, and ends on Escape.
start_program "$folder"
expect_typing_narrows_the_list
press_key Escape
expect_exit_zero "Escape"

start_program "$folder"
wmctrl -i -c "$window"
expect_exit_zero "the close request"

# Started while Escape is held down: a key pressed before the program looked is no press of its
# own. Released and pressed again, it ends the program.
xdotool keydown Escape
start_program "$folder"
sleep 1
if ! kill -0 "$program_pid" 2>/dev/null; then
    xdotool keyup Escape
    fail "started with Escape held, the program ended by itself"
fi
xdotool keyup Escape
echo "ok: started with Escape held, the program runs on"
press_key Escape
expect_exit_zero "Escape pressed again after the held one"

start_program "$folder"
press_key alt+F4
expect_exit_zero "Alt+F4"

expect_catalogue_untouched "$folder" "$checksum"

expect_missing_catalogue_box

# No display at all, and one that cannot be reached.
# The bound, as expect_exit_zero's, tells an end from a hang.
for display in "" ":999"; do
    code=0
    DISPLAY=$display timeout "$exit_bound" "$kestrine" 2>"$work/stderr" || code=$?
    [[ $code -eq 0 ]] || fail "without a display (DISPLAY='$display'): exit code $code"
    [[ $(wc -l <"$work/stderr") -eq 1 ]] || fail "without a display: expected one line on stderr"
done
echo "ok: without a display the program ends at once with exit code 0"
