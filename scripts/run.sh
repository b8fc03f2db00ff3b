#!/usr/bin/env bash
# Starts Kestrine in the folder that holds the built catalogue, when a display is reachable.
# Usage: run.sh BUILD_FOLDER
set -euo pipefail
build=$(realpath "$1")
if [[ -z ${DISPLAY:-} ]] || ! xdpyinfo >/dev/null 2>&1; then
    echo "No display to show the window on; 'make screenshot' runs Kestrine under Xvfb and saves a picture." >&2
    exit 1
fi
cd "$build/data"
exec "$build/app/kestrine"
