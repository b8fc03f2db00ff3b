#!/usr/bin/env bash
# Runs Kestrine under Xvfb with a window manager, types a filter, clicks the first row, saves
# a picture of the window and ends the program with Escape. Given the Windows build's folder,
# it runs kestrine.exe under wine in a session of its own, on the Linux build's catalogue.
# Usage: screenshot.sh BUILD_FOLDER OUTPUT_PNG [CATALOGUE_FOLDER]
# The window is found by its title, KESTRINE_TITLE, by default the one the build folder's
# configuration names.
set -euo pipefail
build=$(realpath "$1")
output=$(realpath -m "$2")
catalogue=$(realpath "${3:-$build/data}")
kestrine=$build/app/kestrine
scripts=$(dirname "${BASH_SOURCE[0]}")
if [[ -z ${KESTRINE_TITLE:-} ]]; then
    KESTRINE_TITLE=$(sed -n 's/^KESTRINE_TITLE:INTERNAL=//p' "$build/CMakeCache.txt")
fi
if [[ -f $build/app/kestrine.exe ]]; then
    source "$scripts/wine_env.sh"
    join_wine_session
    program=(wine "$build/app/kestrine.exe")
fi
source "$scripts/x_session.sh"

start_program "$catalogue"
click_control mnemonic
xdotool type --delay 40 'ld a,'
click_control row 0
sleep 0.5
mkdir -p "$(dirname "$output")"
import -window "$window" -frame "$output"
press_key Escape
expect_exit_zero "the screenshot run"
echo "saved $output"
