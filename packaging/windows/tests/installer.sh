#!/usr/bin/env bash
# The Windows installer under wine, as a user meets it: msiexec installs the files and the
# Start-menu shortcuts (read back with lnkinfo), the program started as each shortcut starts it
# shows its catalogue's rows, a later version replaces the installed one, and msiexec removes
# everything again.
# Usage: installer.sh KESTRINE_MSI KESTRINE_WXS VERSION [CATALOGUE...]
# VERSION is the package's, in three parts (0.9.0); each CATALOGUE "folder|label" from the
# build's list of catalogues, the plain one left out.
set -euo pipefail

msi=$(realpath "$1")
wxs=$(realpath "$2")
version=$3
shift 3
later_version=${version%.*}.$((${version##*.} + 1))
scripts=$(dirname "${BASH_SOURCE[0]}")/../../../scripts
source "$scripts/catalogue_list.sh"
read_catalogue_list "$@"
catalogues=("${catalogue_folders[@]}") labels=("${catalogue_labels[@]}")
source "$scripts/wine_env.sh"
join_wine_session
source "$scripts/x_session.sh"
[[ -f $msi ]] || fail "no installer $msi: make windows builds it"

# wine prints Windows paths with a carriage return at the end of each line.
windows_folder() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
install_folder=$(winepath -u "$(windows_folder LOCALAPPDATA)\\Programs\\Kestrine")
install_folder=${install_folder%/}
start_menu=$(winepath -u "$(windows_folder APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs")
start_menu=${start_menu%/}
programs_existed=$([[ -d ${install_folder%/*} ]] && echo yes || echo no)

msiexec_quietly() {
    local action=$1 package
    package=$(winepath -w "$2")
    wine msiexec "$action" "$package" /qn || fail "msiexec $action $2: exit code $?"
}

# The shortcut's target and working folder, in Windows' spelling.
link_field() {
    lnkinfo "$1" | sed -n "s/^\t$2[[:space:]]*: //p"
}

# A value that the installed programs list shows for Kestrine (DisplayVersion, Comments), or
# nothing when Kestrine is not listed.
listed() {
    local key product
    product=$(wine uninstaller --list 2>/dev/null | tr -d '\r' | sed -n 's/|||Kestrine$//p')
    [[ -n $product ]] || return 0
    [[ $(wc -l <<<"$product") -eq 1 ]] || fail "Kestrine is listed more than once: $product"
    for key in HKCU HKLM; do
        wine reg query "$key\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" \
            /v "$1" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p'
    done
}
listed_version() { listed DisplayVersion; }

# --- install -----------------------------------------------------------------------------------
msiexec_quietly /i "$msi"
expected="LICENSE.txt README.txt kestrine.exe z80s.db"
for folder in "${catalogues[@]}"; do
    expected+=" $folder $folder/z80s.db"
done
installed=$(cd "$install_folder" && find . -mindepth 1 | sed 's|^\./||' | sort | xargs)
[[ $installed == "$(echo "$expected" | tr ' ' '\n' | sort | xargs)" ]] ||
    fail "installed: $installed; expected: $expected"
cmp -s "$install_folder/kestrine.exe" "$(dirname "$msi")/app/kestrine.exe" ||
    fail "the installed kestrine.exe is not the one built: the installer is older than the program"
# The files as the build gathered them for wixl (the catalogues are the Linux build's).
for file in $expected; do
    [[ -d $install_folder/$file ]] || cmp -s "$install_folder/$file" "$(dirname "$wxs")/files/$file" ||
        fail "the installed $file differs from the one packed"
done
[[ $(listed_version) == "$version" ]] || fail "installed programs list shows \"$(listed_version)\""
[[ $(listed Comments) == *"MIT licence"* ]] || fail "the installed programs list names no licence"
echo "ok: msiexec /i installs ${installed// /, } and lists Kestrine $version"

# --- each shortcut: its target, its working folder, and the program started that way -----------
exe_windows=$(winepath -w "$install_folder/kestrine.exe")
expect_shortcut() {
    local name=$1 folder=$2 link
    link="$start_menu/$name.lnk"
    [[ -f $link ]] || fail "no Start-menu shortcut \"$name\""
    [[ $(link_field "$link" "Local path") == "$exe_windows" ]] ||
        fail "\"$name\" starts $(link_field "$link" "Local path")"
    [[ -f $(winepath -u "$(link_field "$link" "Icon location")") ]] || fail "\"$name\" has no icon"
    local start_in
    start_in=$(winepath -u "$(link_field "$link" "Working directory")")
    [[ ${start_in%/} == "$folder" ]] || fail "\"$name\" starts in $start_in, not $folder"
    program=(wine "$exe_windows")
    start_program "$start_in"
    list_has_rows() { [[ $(list_ink) -gt 3 ]]; }
    wait_until 20 list_has_rows || fail "\"$name\": the list is empty"
    # A click first, and Escape only once the program has shown the clicked row: a key pressed
    # before the window manager has given it the focus is lost, and under load the first window
    # of a wine session can take many seconds to take the focus (wine's desktop process, which
    # its first window starts, stalls then), 60 s at the most, as a hang detector.
    click_control row 0
    detail_filled() { [[ $(detail_ink) -gt 0 ]]; }
    wait_until 60 detail_filled || fail "\"$name\": a click on a row showed nothing in 60 s"
    press_key Escape
    expect_exit_zero "\"$name\", started in its folder with the catalogue's rows,"
}
expect_shortcut Kestrine "$install_folder"
for i in "${!catalogues[@]}"; do
    expect_shortcut "Kestrine (${labels[i]})" "$install_folder/${catalogues[i]}"
done
[[ $(ls "$start_menu" | grep -c '^Kestrine') -eq $((1 + ${#catalogues[@]})) ]] ||
    fail "Start-menu shortcuts: $(ls "$start_menu" | grep '^Kestrine' | xargs)"

# --- a later version replaces this one ---------------------------------------------------------
# The same package again with a higher version, made from the same source as the build made it.
(cd "$(dirname "$wxs")" && wixl --arch x64 -D Version="$later_version" \
    -D ProductCode=2C3D8F04-4B1E-5D8A-9F7B-0E1A6C5D3B29 -o "$work/later.msi" "$wxs" 2>/dev/null) ||
    fail "wixl could not make the later version"
msiexec_quietly /i "$work/later.msi"
[[ $(listed_version) == "$later_version" ]] ||
    fail "after the upgrade the installed programs list shows \"$(listed_version | xargs)\""
[[ -f $install_folder/kestrine.exe && -f $start_menu/Kestrine.lnk ]] ||
    fail "the upgrade left Kestrine incomplete"
echo "ok: version $later_version replaces $version in the installed programs list"

# --- uninstall ---------------------------------------------------------------------------------
msiexec_quietly /x "$work/later.msi"
[[ ! -e $install_folder ]] || fail "left behind: $(find "$install_folder" | xargs)"
if [[ $programs_existed == no && -e ${install_folder%/*} ]]; then
    fail "left behind the empty folder ${install_folder%/*}"
fi
left=$(ls "$start_menu" | grep '^Kestrine' || true)
[[ -z $left ]] || fail "shortcuts left behind: $left"
[[ -z $(listed_version) ]] || fail "Kestrine is still in the installed programs list"
wine reg query 'HKCU\Software\Kestrine' >/dev/null 2>&1 && fail "HKCU\\Software\\Kestrine is left"
echo "ok: msiexec /x removes every file, folder, shortcut and registry entry"
