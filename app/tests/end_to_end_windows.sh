#!/usr/bin/env bash
# The Windows build under wine, in a real X server under a window manager, driven like a user
# drives it.
# Usage: end_to_end_windows.sh KESTRINE_EXE CATALOGUE_FILE
set -euo pipefail

exe=$(realpath "$1")
catalogue=$(realpath "$2")
scripts=$(dirname "${BASH_SOURCE[0]}")/../../scripts
source "$scripts/wine_env.sh"
join_wine_session
source "$scripts/x_session.sh"
program=(wine "$exe")

folder=$work/catalogue
mkdir "$folder"
cp "$catalogue" "$folder/z80s.db"
checksum=$(sha256sum <"$folder/z80s.db")

# The window and its client area.
start_program "$folder"
[[ $(xdotool getwindowname "$window") == "Kestrine 0.9" ]] || fail "wrong title"
eval "$(xdotool getwindowgeometry --shell "$window")"
[[ $WIDTH == 640 && $HEIGHT == 480 ]] || fail "client area ${WIDTH}x$HEIGHT, not 640x480"
echo "ok: the window \"$KESTRINE_TITLE\" has a client area of 640x480"

# Filled at start; typing narrows; a click spells a row out; x brings every row back.
expect_typing_narrows_the_list
# Away from the filter field, whose tooltip would cover the detail field while it shows.
xdotool mousemove --window "$window" 600 300
detail_empty() { [[ $(detail_ink) -eq 0 ]]; }
wait_until 10 detail_empty || fail "the detail field is not empty before a click"
click_control row 0
detail_filled() { [[ $(detail_ink) -gt 0 ]]; }
wait_until 10 detail_filled || fail "a click on a row left the detail field empty"
echo "ok: a click on a row fills the detail field"
click_control reset
every_row_back() { [[ $(list_ink) -eq $full_list_ink ]]; }
wait_until 10 every_row_back || fail "x did not bring every row back ($(list_ink), not $full_list_ink)"
echo "ok: x brings every row back"
press_key Escape
expect_exit_zero "Escape"

# Ended by an Escape held as a person holds it, the program is gone before the key comes up;
# wine then reports the key as down to the next program, pressed before it looked: no press of
# its own.
start_program "$folder"
hold_key Escape
expect_exit_zero "a held Escape"
start_program "$folder"
sleep 1
if ! kill -0 "$program_pid" 2>/dev/null; then
    xdotool keyup Escape
    fail "started during an Escape, the program ended by itself"
fi
xdotool keyup Escape
echo "ok: started while the Escape that ended the last one is held, the program runs on"
press_key alt+F4
expect_exit_zero "Alt+F4"

expect_catalogue_untouched "$folder" "$checksum"

expect_missing_catalogue_box
