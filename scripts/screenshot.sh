#!/usr/bin/env bash
# Runs Kestrine under Xvfb with a window manager, types a filter, clicks the first row, saves
# a picture of the window and ends the program with Escape. Given the Windows build's folder,
# it runs kestrine.exe under wine in a prefix of its own, on the Linux build's catalogue.
# Usage: screenshot.sh BUILD_FOLDER OUTPUT_PNG [CATALOGUE_FOLDER]
set -euo pipefail
build=$(realpath "$1")
output=$(realpath -m "$2")
catalogue=$(realpath "${3:-$build/data}")
kestrine=$build/app/kestrine
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
if [[ -f $build/app/kestrine.exe ]]; then
    export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i >/dev/null 2>&1
    program=(wine "$build/app/kestrine.exe")
fi

start_program "$catalogue"
click_control mnemonic
xdotool type --delay 40 'ld a,'
click_control row 0
sleep 0.5
mkdir -p "$(dirname "$output")"
import -window "$window" -frame "$output"
xdotool key Escape
expect_exit_zero_within 3 "the screenshot run"
[[ -n ${WINEPREFIX:-} ]] && wineserver -k 2>/dev/null
echo "saved $output"
