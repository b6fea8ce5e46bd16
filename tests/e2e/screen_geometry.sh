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
. "$(dirname "$0")/../../scripts/wine-env.sh"
wine_env_private_prefix "$work"
cleanup() {
    wine_env_server_stop
    wine_env_display_stop
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
wine_env_display "${width}x${height}"
# The DPI is read when the server starts: set, then a new server.
wine_env_server_start
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
wine_env_server_stop
wine_env_server_start

E2E_SCREEN="$width $height $dpi" E2E_EXPECT="$expected" \
    wine "$bin/e2e_tests.exe" --gtest_filter='ScreenGeometry.*' </dev/null
