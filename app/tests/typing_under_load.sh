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

# Saves the list and the two filter fields that end without the focus (a caret blinks in the
# focused one) as one picture.
snapshot() {
    import -window "$window" "$work/window.png"
    convert "$work/window.png" \( -clone 0 -crop 640x400+0+0 \) \( -clone 0 -crop 100x20+0+400 \) \
        \( -clone 0 -crop 100x20+240+400 \) -delete 0 -append +repage "$1"
}

pixels_differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# First a fresh start, typed at leisure to the final texts: the picture to arrive at.
start_program "$folder"
click_control mnemonic
xdotool type --delay 50 'ld a,b'
click_control 8080
xdotool type --delay 50 'mov '
click_control opcode
# The picture once the program has drawn the last keystroke: two snapshots a second apart agree.
snapshot "$work/fresh.png"
settled() {
    sleep 1
    cp "$work/fresh.png" "$work/before.png"
    snapshot "$work/fresh.png"
    [[ $(pixels_differing "$work/fresh.png" "$work/before.png") == 0 ]]
}
wait_until 20 settled || fail "the window did not settle after typing at leisure"
press_key Escape
expect_exit_zero "Escape after the fresh start"

# Then the burst. Its final mnemonic text appears nowhere earlier in the burst, so the picture
# can match only once the program has worked through everything that was sent.
start_program "$folder"
keystrokes=0
for _ in $(seq "$rounds"); do
    click_control mnemonic
    xdotool type --delay 0 'ld a,(ix+d)'
    xdotool key --delay 0 BackSpace BackSpace BackSpace ctrl+a ctrl+x ctrl+v
    click_control opcode
    xdotool type --delay 0 'dd cb 06'
    xdotool key --delay 0 BackSpace BackSpace
    click_control reset
    click_control 8080
    xdotool type --delay 0 'mov a'
    xdotool key --delay 0 BackSpace
    keystrokes=$((keystrokes + 11 + 6 + 8 + 2 + 5 + 1))
done
click_control mnemonic
xdotool type --delay 0 'ld a,b'
click_control opcode
keystrokes=$((keystrokes + 6))

# A sanitized build works through the backlog several times slower: wait up to 30 s.
different=unknown
for _ in $(seq 60); do
    snapshot "$work/burst.png"
    different=$(pixels_differing "$work/burst.png" "$work/fresh.png")
    [[ $different == 0 ]] && break
    sleep 0.5
done
[[ $different == 0 ]] || fail "after the burst the list or the filters differ from a fresh start ($different pixels)"
echo "ok: $keystrokes keystrokes, cuts, pastes and $rounds resets left what a fresh start shows"
press_key Escape
expect_exit_zero "Escape after $keystrokes keystrokes and $rounds resets"
