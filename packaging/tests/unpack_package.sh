#!/usr/bin/env bash
# Makes the Debian package and unpacks it as dpkg would, without installing it.
# Usage: unpack_package.sh CPACK CPACK_CONFIG FOLDER  (FOLDER gets the .deb and root/)
set -euo pipefail
cpack=$1 config=$2 folder=$3
rm -rf "$folder"
mkdir -p "$folder"
"$cpack" --config "$config" -B "$folder" >"$folder/cpack.log" || { cat "$folder/cpack.log"; exit 1; }
debs=("$folder"/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "expected one .deb in $folder" >&2; exit 1; }
dpkg-deb -x "${debs[0]}" "$folder/root"
dpkg-deb --info "${debs[0]}"
