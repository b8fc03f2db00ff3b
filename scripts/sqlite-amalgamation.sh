#!/usr/bin/env bash
# Makes the SQLite amalgamation (sqlite3.c and sqlite3.h) that the Windows build compiles in, from
# Debian's own source package of sqlite3: the same release and patches as the system library the
# Linux build links.
# Usage: sqlite-amalgamation.sh OUTPUT_FOLDER
#
# The source package comes through apt with a private set of sources, state and cache under
# OUTPUT_FOLDER/apt (removed again at the end), so the machine's own apt configuration, lists
# and cache stay as they are.
# The result is kept in OUTPUT_FOLDER; once it is there the script ends at once, offline. Remove
# the folder to make it again. The Windows build keeps it in the user's cache folder, one for
# each Debian version of libsqlite3-dev (cmake/WindowsBuild.cmake).
set -euo pipefail

out=${1:?usage: sqlite-amalgamation.sh OUTPUT_FOLDER}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# The folder may be shared by several clones (the user's cache): one maker at a time, and the
# others find its result.
exec 9>"$out/.lock"
flock 9
if [[ -s $out/sqlite3.c && -s $out/sqlite3.h && -s $out/VERSION ]]; then
    exit 0
fi

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[[ -r $keyring ]] || { echo "$keyring is missing: apt-get install debian-archive-keyring" >&2; exit 1; }
for tool in apt-get dpkg-source tclsh cc make sha256sum; do
    command -v "$tool" >/dev/null || { echo "sqlite-amalgamation.sh needs $tool" >&2; exit 1; }
done

apt=$out/apt
work=$out/work
rm -rf "$apt" "$work"
mkdir -p "$apt"/etc/{apt.conf.d,sources.list.d,preferences.d,trusted.gpg.d} \
         "$apt"/state/lists/partial "$apt"/cache/archives/partial "$work"/download
: >"$apt/state/status"

log=$work/log
trap 'status=$?; [[ $status -ne 0 && -s $log ]] && tail -n 40 "$log" >&2; exit $status' EXIT

# Source entries for the suites and mirror the machine installs from, signed by the Debian
# archive keyring whatever the machine's entry says.
sources=$apt/etc/sources.list
if [[ -r /etc/apt/sources.list.d/debian.sources ]]; then
    # One line per URI and suite, as the one-line format wants.
    awk -v keyring="$keyring" '
        function flush(    i, j, u, s, nu, ns) {
            if (types ~ /(^| )deb( |$)/ && enabled != "no") {
                nu = split(uris, u, " ")
                ns = split(suites, s, " ")
                for (i = 1; i <= nu; i++)
                    for (j = 1; j <= ns; j++)
                        printf "deb-src [signed-by=%s] %s %s %s\n", keyring, u[i], s[j], components
            }
            types = uris = suites = components = enabled = ""
        }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        { key = tolower($1); sub(/^[^:]*:[ \t]*/, "") }
        key == "types:" { types = $0 }
        key == "uris:" { uris = $0 }
        key == "suites:" { suites = $0 }
        key == "components:" { components = $0 }
        key == "enabled:" { enabled = tolower($0) }
        END { flush() }' /etc/apt/sources.list.d/debian.sources >"$sources"
elif [[ -r /etc/apt/sources.list ]]; then
    sed -nE "s@^deb[ \t]+(\[[^]]*\][ \t]+)?@deb-src [signed-by=$keyring] @p" \
        /etc/apt/sources.list >"$sources"
fi
[[ -s $sources ]] || { echo "no Debian entries in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list" >&2; exit 1; }

# Dir::Etc points at the private folder, so none of the machine's apt.conf.d is read (its update
# hooks stay unrun); only its network settings carry over.
{
    echo "Dir::Etc \"$apt/etc/\";"
    echo "Dir::Etc::SourceList \"$sources\";"
    echo "Dir::Etc::SourceParts \"$apt/etc/sources.list.d/\";"
    echo "Dir::State \"$apt/state/\";"
    echo "Dir::State::status \"$apt/state/status\";"
    echo "Dir::Cache \"$apt/cache/\";"
    apt-config dump | grep -E '^Acquire::(https?::Proxy|ftp::Proxy|Check-Valid-Until|Check-Date|Retries|ForceIPv[46])' || true
} >"$apt/apt.conf"
export APT_CONFIG=$apt/apt.conf

# apt run as root downloads as the user _apt, which needs to write where the files land.
if [[ $(id -u) -eq 0 ]] && id _apt >/dev/null 2>&1; then
    chown _apt "$work/download"
fi

echo "Fetching Debian's sqlite3 source package ..." >&2
apt-get -q update >"$log" 2>&1
(cd "$work/download" && apt-get -q source --download-only sqlite3) >>"$log" 2>&1

# apt checked the .dsc against the signed Sources index; the .dsc in turn names the checksum of
# every other file, checked here and again by dpkg-source.
dsc=$(ls "$work"/download/sqlite3_*.dsc)
awk '/^Checksums-Sha256:/ { inside = 1; next } /^[^ ]/ { inside = 0 } inside && NF == 3 { print $1 "  " $3 }' \
    "$dsc" >"$work/download/SHA256SUMS"
[[ -s $work/download/SHA256SUMS ]] || { echo "no SHA-256 checksums in $dsc" >&2; exit 1; }
(cd "$work/download" && sha256sum --quiet --strict -c SHA256SUMS)
dpkg-source -x "$dsc" "$work/source" >>"$log" 2>&1
version=$(sed -n 's/^Version: //p' "$dsc")

echo "Making the amalgamation of sqlite3 $version ..." >&2
mkdir "$work/build"
(cd "$work/build" && "$work/source/configure" --disable-tcl && make sqlite3.c) >>"$log" 2>&1

cp "$work/build/sqlite3.h" "$out/sqlite3.h"
cp "$work/build/sqlite3.c" "$out/sqlite3.c.new"
mv "$out/sqlite3.c.new" "$out/sqlite3.c"
echo "$version" >"$out/VERSION"
# The lists and downloads served their purpose.
rm -rf "$work" "$apt"
echo "sqlite3 $version: $out/sqlite3.c" >&2
