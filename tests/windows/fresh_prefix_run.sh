#!/bin/sh
# Runs the windows-tests folder as a Windows maintainer would: a copy of it outside the
# build, run-tests.cmd under Wine's cmd, in a Wine prefix made for this run alone (so
# nothing the build's own prefix has set up helps), on a display of the hosted Windows
# runner's default size, 1024x768 (the tests that need a larger screen skip there). It
# must pass, and the results must show every test program run without a failure.
#   fresh_prefix_run.sh WINDOWS_TESTS_DIR WORK_DIR [SCREEN]
set -eu
folder=$1
work=$2
screen=${3:-1024x768}

rm -rf "$work"
mkdir -p "$work/home"
# Without what the build's own test run writes there meanwhile (its scratch folders and results).
mkdir "$work/windows-tests"
tar -C "$folder" --exclude=./scratch --exclude=./results -cf - . | tar -C "$work/windows-tests" -xf -
export WINEPREFIX="$work/wineprefix"
export HOME="$work/home"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8
# A Windows machine has no Chromium bridge: the tests on that engine skip, as they do there.
unset VANTOREL_TB_BRIDGE VANTOREL_TB_REQUIRE_CHROMIUM VANTOREL_TB_ENGINE

displayfile="$work/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$displayfile" </dev/null >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
n=0
while [ ! -s "$displayfile" ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
export DISPLAY=":$(cat "$displayfile")"

# The new prefix, then a persistent server and warm helpers, all with none of our
# descriptors (Wine's helper processes keep every inherited one open).
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

status=0
(cd "$work/windows-tests" && wine cmd /c run-tests.cmd </dev/null) || status=$?
echo "run-tests.cmd ended with exit code $status"
[ "$status" -eq 0 ] || exit 1

bad=0
for program in unit_tests testbrowser_test e2e_tests; do
    xml="$work/windows-tests/results/$program.xml"
    if [ ! -s "$xml" ]; then
        echo "FAIL: no results for $program ($xml)"
        bad=1
        continue
    fi
    ran=$(grep -c '<testcase ' "$xml" || true)
    failed=$(grep -c '<failure ' "$xml" || true)
    skipped=$(grep -c '<skipped ' "$xml" || true)
    echo "$program: $ran tests, $failed failures, $skipped skipped"
    [ "$ran" -gt 0 ] || { echo "FAIL: $program ran no test"; bad=1; }
    [ "$failed" -eq 0 ] || { echo "FAIL: $program has failures"; bad=1; }
done
exit $bad
