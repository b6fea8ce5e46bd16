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
. "$(dirname "$0")/../../scripts/wine-env.sh"
wine_env_private_prefix "$work"
cleanup() {
    wine_env_server_stop
    wine_env_display_stop
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
wine_env_display 1920x1080
# The virtual desktop is chosen when the server starts: set, then a new server.
wine_env_server_start
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1920x1080 /f </dev/null >/dev/null 2>&1
wine_env_server_stop
wine_env_server_start

# The test skips where the display refuses the mode; here the virtual desktop made above is
# to accept it, so a skip is this set-up's failure.
status=0
wine "$bin/e2e_tests.exe" --gtest_filter='DisplayChange.*' </dev/null >"$work/output.txt" 2>&1 || status=$?
cat "$work/output.txt"
if grep -q '^\[  SKIPPED \] DisplayChange' "$work/output.txt"; then
    echo "FAIL: the test skipped in the virtual desktop made for it"
    exit 1
fi
exit $status
