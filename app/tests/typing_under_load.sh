#!/usr/bin/env bash
# A burst of keystrokes, cuts, pastes and resets sent to the real program with no delay must
# leave exactly what a fresh start with the final filter texts shows, and Escape still ends it.
# Usage: typing_under_load.sh KESTRINE_BINARY CATALOGUE_FILE [ROUNDS]
set -euo pipefail

kestrine=$(realpath "$1")
catalogue=$(realpath "$2")
rounds=${3:-12}
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x_session.sh"

folder=$work/catalogue
mkdir "$folder"
cp "$catalogue" "$folder/z80s.db"

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
mnemonic_field() { click 50 410; }
opcode_field() { click 170 410; }
field_8080() { click 290 410; }
reset_button() { click 350 410; }

# Saves the list and the two filter fields that end without the focus (a caret blinks in the
# focused one) as one picture.
snapshot() {
    import -window "$window" "$work/window.png"
    convert "$work/window.png" \( -clone 0 -crop 640x400+0+0 \) \( -clone 0 -crop 100x20+0+400 \) \
        \( -clone 0 -crop 100x20+240+400 \) -delete 0 -append +repage "$1"
}

start_program "$folder"
keystrokes=0
for _ in $(seq "$rounds"); do
    mnemonic_field
    xdotool type --delay 0 'ld a,(ix+d)'
    xdotool key --delay 0 BackSpace BackSpace BackSpace ctrl+a ctrl+x ctrl+v
    opcode_field
    xdotool type --delay 0 'dd cb 06'
    xdotool key --delay 0 BackSpace BackSpace
    reset_button
    field_8080
    xdotool type --delay 0 'mov a'
    xdotool key --delay 0 BackSpace
    keystrokes=$((keystrokes + 11 + 6 + 8 + 2 + 5 + 1))
done
mnemonic_field
xdotool type --delay 0 'ld a,'
opcode_field
keystrokes=$((keystrokes + 5))
sleep 1.5
snapshot "$work/burst.png"
xdotool key Escape
expect_exit_zero_within 1 "Escape after $keystrokes keystrokes and $rounds resets"

# A fresh start, typed at leisure to the same final texts.
start_program "$folder"
mnemonic_field
xdotool type --delay 50 'ld a,'
field_8080
xdotool type --delay 50 'mov '
opcode_field
sleep 1
snapshot "$work/fresh.png"
xdotool key Escape
expect_exit_zero_within 1 "Escape after the fresh start"

different=$(compare -metric AE "$work/burst.png" "$work/fresh.png" null: 2>&1 || true)
[[ $different == 0 ]] || fail "after the burst the list or the filters differ from a fresh start ($different pixels)"
echo "ok: $keystrokes keystrokes, cuts, pastes and $rounds resets left what a fresh start shows"
