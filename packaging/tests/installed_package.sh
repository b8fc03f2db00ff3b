#!/usr/bin/env bash
# The unpacked Debian package as a desktop sees it: every file where the menu entry points, the
# dependencies a fresh machine needs, and the program started the way the menu starts it.
# Usage: installed_package.sh FOLDER APP_ID CATALOGUE...  (FOLDER as left by unpack_package.sh;
# each CATALOGUE "folder|label" from the build's list of catalogues, the plain one "." first)
set -euo pipefail
folder=$(realpath "$1")
app_id=$2
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/catalogue_list.sh"
read_catalogue_list "$@"
folders=("${catalogue_folders[@]}") labels=("${catalogue_labels[@]}")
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
key() { sed -n "/^\[Desktop Entry\]/,/^\[/s/^$1=//p" "$entry"; }
exec_key=$(key Exec) path_key=$(key Path) icon_key=$(key Icon)

[[ $path_key == /* ]] || fail "Path is not absolute: '$path_key'"
for folder in "${folders[@]}"; do
    file -b "$root$path_key/$folder/z80s.db" | grep -q '^SQLite 3' ||
        fail "no catalogue $folder/z80s.db in Path $path_key"
done

kestrine=$(PATH=$root/usr/bin command -v "$exec_key") || fail "Exec=$exec_key is not in /usr/bin"
file -b "$kestrine" | grep -q ELF || fail "$kestrine is not a program"

icon=$root/usr/share/icons/hicolor/32x32/apps/$icon_key.png
file -b "$icon" | grep -q 'PNG image data, 32 x 32' || fail "Icon=$icon_key has no 32x32 PNG in hicolor"

grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
    "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo does not launch $app_id"
echo "ok: Exec, Path (with z80s.db), Icon and the metainfo resolve inside the package"

# The entry's actions: one for each catalogue but the plain one, named by its label, each a
# command that changes to its catalogue's folder (an action has no Path key).
expected_actions=$(printf '%s;' "${folders[@]:1}")
[[ $(key Actions) == "$expected_actions" ]] ||
    fail "Actions are '$(key Actions)', not $expected_actions"
action_key() { sed -n "/^\[Desktop Action $1\]/,/^\[/s/^$2=//p" "$entry"; }
for i in "${!folders[@]}"; do
    ((i > 0)) || continue
    [[ $(action_key "${folders[i]}" Name) == "${labels[i]}" ]] ||
        fail "the ${folders[i]} action is not named ${labels[i]}"
done
echo "ok: the entry has the actions ${labels[*]:1}"

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x_session.sh"

# The text of the detail field, copied out of the window through the clipboard; waits until the
# clipboard holds text that begins as expected (the program copies when it gets its turn), and
# gives what it holds then.
detail_text() {
    local expected=$1
    click_control detail
    xdotool key ctrl+a ctrl+c
    clipboard_begins_so() {
        copied=$(xclip -o -selection clipboard 2>/dev/null | head -1)
        [[ $copied == "$expected"* ]]
    }
    wait_until 3 clipboard_begins_so || true
    echo "$copied"
}

# What a catalogue's window must show, read from its installed file: the first row's mnemonic
# and cycles as the detail field spells them, and the first row that the opcode filter ED 30
# lists ("none" for an empty list). ED 30 tells the catalogues apart where their first rows do
# not: IN0 F,(n) on the HD64180, MUL D,E on the Z80N, nothing on a plain Z80.
first_row_of() {
    python3 -c 'import sqlite3, sys
rows = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True).execute(sys.argv[2]).fetchall()
print(f"{rows[0][0]} cyc:{rows[0][1]}" if rows and len(rows[0]) > 1 else rows[0][0] if rows else "none")' \
        "$1" "$2"
}

# Runs a launcher's command as the menu would, with /usr/ moved into the unpacked root, and
# reads the window's rows: the first row, and what the opcode filter ED 30 lists.
expect_launcher_shows() {
    local what=$1 folder=$2 command=$3 database=$4
    local -a words
    local first_row ed30
    first_row=$(first_row_of "$database" 'select mnem, cyc from z80 order by id limit 1')
    ed30=$(first_row_of "$database" "select mnem from z80 where opcode like 'ED 30%' order by id limit 1")
    eval "words=(${command//\/usr\//$root/usr/})"
    program=("${words[@]}")
    PATH=$root/usr/bin:$PATH start_program "$folder"
    click_control row 0
    local first
    first=$(detail_text "$first_row,")
    [[ $first == "$first_row,"* ]] || fail "$what: the first row reads '$first', not '$first_row ...'"
    click_control opcode
    xdotool type --delay 30 'ed 30'
    if [[ $ed30 == none ]]; then
        list_empty() { [[ $(list_ink) -eq 0 ]]; }
        wait_until 10 list_empty || fail "$what: the opcode filter ED 30 lists rows"
    else
        # The list narrows when the program gets its turn; the first row's text tells when.
        local listed
        row_listed() {
            click_control row 0
            listed=$(detail_text "$ed30 ")
            [[ $listed == "$ed30 "* ]]
        }
        wait_until 10 row_listed || true
        [[ $listed == "$ed30 "* ]] || fail "$what: ED 30 lists '$listed', not '$ed30 ...'"
    fi
    echo "ok: $what starts Kestrine in its folder: '$first', ED 30 ${ed30}"
    press_key Escape
    expect_exit_zero "$what on Escape"
    unset program
}

# The plain catalogue's rows as this test has always known them, so that a catalogue built
# wrong is not taken as the expectation.
[[ $(first_row_of "$root$path_key/z80s.db" 'select mnem, cyc from z80 order by id limit 1') == \
    "ADC A,(HL) cyc:7" ]] || fail "the plain catalogue's first row is not ADC A,(HL) at 7"

expect_launcher_shows "the menu entry" "$root$path_key" "$exec_key" "$root$path_key/z80s.db"
for i in "${!folders[@]}"; do
    ((i > 0)) || continue
    folder=${folders[i]}
    expect_launcher_shows "the action ${labels[i]}" "$root" "$(action_key "$folder" Exec)" \
        "$root$path_key/$folder/z80s.db"
    [[ $(ls -A "$root$path_key/$folder") == z80s.db ]] ||
        fail "files were left beside the catalogue in $path_key/$folder"
done
expected_files=$(printf '%s\n' "${folders[@]:1}" z80s.db | sort)
[[ $(ls -A "$root$path_key") == "$expected_files" ]] ||
    fail "files were left beside the catalogue: $(ls -A "$root$path_key")"
