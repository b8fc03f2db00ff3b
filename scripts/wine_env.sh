# Sourced with a session folder (made by wine_session.sh start): the environment that runs
# Windows programs under wine in that session's prefix and shows their windows on its Xvfb.
#   source scripts/wine_env.sh build-windows/wine
# No dialog may stop a test: mscoree and mshtml (which would offer to install Mono and Gecko)
# are switched off, and winemenubuilder, which would write menu entries into the home folder.

wine_session=$(realpath "$1")
export WINEPREFIX=$wine_session/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [[ -s $wine_session/display ]]; then
    export DISPLAY=:$(cat "$wine_session/display")
fi
