#!/usr/bin/env bash
# The unpacked Debian package as a desktop sees it: every file where the menu entry points, the
# dependencies a fresh machine needs, and the program started the way the menu starts it.
# Usage: installed_package.sh FOLDER APP_ID  (FOLDER as left by unpack_package.sh)
set -euo pipefail
export KESTRINE_TITLE="Kestrine 0.9"
folder=$(realpath "$1")
app_id=$2
root=$folder/root
deb=$(echo "$folder"/*.deb)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Qt's libraries, its X11 platform plugin and SQLite, whether found by dpkg-shlibdeps or named.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libsqlite3-0 libxcb1; do
    [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
        fail "Depends lacks $package: $depends"
done
echo "ok: Depends names Qt 6, its platform plugin and SQLite"

[[ $(ls -A "$root") == usr ]] || fail "files outside /usr: $(ls -A "$root")"

# The documents: the licence, the changelog of this very version, the manual page; and no web
# address but the one the copyright format itself names (the project has no home on the web yet).
doc=$root/usr/share/doc/kestrine
grep -q 'Permission is hereby granted' "$doc/copyright" ||
    fail "the copyright file lacks the MIT licence"
version=$(dpkg-deb -f "$deb" Version)
[[ $(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version) == "$version" ]] ||
    fail "changelog.gz does not start with version $version"
zcat "$root/usr/share/man/man1/kestrine.1.gz" | grep -q '^\.TH KESTRINE 1 ' ||
    fail "no manual page kestrine(1)"
url='https\?://[^ "<>)]*'
addresses=$(
    { find "$root" -type f ! -name '*.gz' -exec grep -Iho "$url" {} +
      find "$root" -type f -name '*.gz' -exec zcat {} + | grep -o "$url"; } | sort -u |
        grep -vx 'https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' || true)
[[ -z $addresses ]] || fail "web addresses in the package: $addresses"
echo "ok: the copyright file, changelog.gz and kestrine.1.gz are in place, and no invented address"

entry=$root/usr/share/applications/$app_id.desktop
[[ -f $entry ]] || fail "no desktop entry $app_id.desktop"
key() { sed -n "s/^$1=//p" "$entry"; }
exec_key=$(key Exec) path_key=$(key Path) icon_key=$(key Icon)

[[ $path_key == /* ]] || fail "Path is not absolute: '$path_key'"
file -b "$root$path_key/z80s.db" | grep -q '^SQLite 3' || fail "no catalogue in Path $path_key"

kestrine=$(PATH=$root/usr/bin command -v "$exec_key") || fail "Exec=$exec_key is not in /usr/bin"
file -b "$kestrine" | grep -q ELF || fail "$kestrine is not a program"

icon=$root/usr/share/icons/hicolor/32x32/apps/$icon_key.png
file -b "$icon" | grep -q 'PNG image data, 32 x 32' || fail "Icon=$icon_key has no 32x32 PNG in hicolor"

grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
    "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo does not launch $app_id"
echo "ok: Exec, Path (with z80s.db), Icon and the metainfo resolve inside the package"

# Started from the entry's working directory, moved into the unpacked root.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x_session.sh"
start_program "$root$path_key"
[[ $(list_ink) -gt 3 ]] || fail "the installed program shows an empty list"
echo "ok: the installed program shows the catalogue"
xdotool key Escape
expect_exit_zero_within 1 "the installed program on Escape"
[[ $(ls -A "$root$path_key") == z80s.db ]] || fail "files were left beside the catalogue"
