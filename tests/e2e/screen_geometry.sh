#!/bin/sh
# Runs the window geometry test for one screen size and system DPI:
#   screen_geometry.sh BIN_DIR WIDTH HEIGHT DPI EXPECTED_X EXPECTED_Y EXPECTED_WIDTH EXPECTED_HEIGHT
# Wine reads the screen size and the DPI when its server starts, so the test gets a display
# of its own and a server of its own, on a copy of the build's Wine prefix (a server
# belongs to one prefix); the shared server and display of the other tests stay untouched.
set -eu
bin=$1 width=$2 height=$3 dpi=$4
expected="$5 $6 $7 $8"
: "${WINEPREFIX:?run through scripts/test, which sets up the Wine prefix}"
work="$bin/../e2e-screen/${width}x${height}-$dpi"
rm -rf "$work"
mkdir -p "$work"
cp -a "$WINEPREFIX" "$work/wineprefix"
export WINEPREFIX="$work/wineprefix"

displayfile="$work/display"
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$displayfile" </dev/null >/dev/null 2>&1 &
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
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

E2E_SCREEN="$width $height $dpi" E2E_EXPECT="$expected" \
    wine "$bin/e2e_tests.exe" --gtest_filter='ScreenGeometry.*' </dev/null
