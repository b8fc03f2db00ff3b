#!/usr/bin/env bash
# The running program as a screen reader meets it over AT-SPI, in Xvfb on a session bus of its
# own: every control has an accessible name, and a row's cells read out (accessible_names.py).
# Usage: accessible_names.sh KESTRINE_BINARY CATALOGUE_FILE
set -euo pipefail

# A private session bus, on which the accessibility bus starts when first asked for.
if [[ -z ${KESTRINE_PRIVATE_BUS:-} ]]; then
    KESTRINE_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

kestrine=$(realpath "$1")
catalogue=$(realpath "$2")
tests=$(dirname "${BASH_SOURCE[0]}")
source "$tests/../../scripts/x_session.sh"

folder=$work/catalogue
mkdir "$folder"
cp "$catalogue" "$folder/z80s.db"

# Qt serves AT-SPI once a screen reader asks for it, or always with this.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_program "$folder"
/usr/bin/python3 "$tests/accessible_names.py" "$folder/z80s.db" || fail "over AT-SPI"
press_key Escape
expect_exit_zero "Escape"
