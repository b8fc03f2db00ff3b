#!/usr/bin/env bash
# Runs Kestrine under Xvfb with a window manager, types a filter, clicks the first row, saves
# a picture of the window and ends the program with Escape.
# Usage: screenshot.sh BUILD_FOLDER OUTPUT_PNG
set -euo pipefail
build=$(realpath "$1")
output=$(realpath -m "$2")
kestrine=$build/app/kestrine
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

start_program "$build/data"
click_control mnemonic
xdotool type --delay 40 'ld a,'
click_control row 0
sleep 0.5
mkdir -p "$(dirname "$output")"
import -window "$window" -frame "$output"
xdotool key Escape
expect_exit_zero_within 2 "the screenshot run"
echo "saved $output"
