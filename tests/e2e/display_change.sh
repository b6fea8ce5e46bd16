#!/bin/sh
# Runs the display-mode change test: display_change.sh WINDOWS_TESTS_DIR
# A mode change would disturb every other test on the shared display, and Wine changes the
# mode only in a virtual desktop; so the test gets a 1920x1080 display, a copy of the build's
# Wine prefix set to a virtual desktop of that size, and a Wine server of its own.
set -eu
bin=$1
: "${WINEPREFIX:?run through scripts/test, which sets up the Wine prefix}"
work="$bin/../e2e-display-change"
rm -rf "$work"
mkdir -p "$work"
cp -a "$WINEPREFIX" "$work/wineprefix"
export WINEPREFIX="$work/wineprefix"

displayfile="$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displayfile" </dev/null >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
n=0
while [ ! -s "$displayfile" ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
export DISPLAY=":$(cat "$displayfile")"

# Helper processes keep every inherited descriptor open: start them with none of ours.
wineserver -p </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1920x1080 /f </dev/null >/dev/null 2>&1
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

wine "$bin/e2e_tests.exe" --gtest_filter='DisplayChange.*' </dev/null
