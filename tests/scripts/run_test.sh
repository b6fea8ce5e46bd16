#!/bin/sh
# The run command's start of the program as a user meets it: scripts/show-page, which
# ./scripts/run runs after its build, on a work folder of this test's own (a copy of the
# build's Wine prefix, a display, a Wine server and a Chromium bridge of its own, started and
# stopped by show-page itself; the suite's shared ones stay untouched).
#   run_test.sh SOURCE_DIR BUILD_DIR WORK_DIR CASE
#   CASE demo      the demo page on Chromium ends the program by itself with exit code 0,
#                  and the screenshot shows the framed window with the page as Chromium paints it
#   CASE endless   a page that never ends is closed through its window after RUN_SECONDS,
#                  its ruhe runs (a save and a log line), exit code 0
#   CASE fallback  with a Node.js that cannot run the bridge, the command says why Chromium
#                  cannot run the page and runs the demo page in JScript, exit code 0
set -eu
source_dir=$1
build=$2
work=$3
case=$4
: "${WINEPREFIX:?run through scripts/test, which sets up the Wine prefix}"
# Where the suite's own bridge could not start, this one cannot either.
if [ "$case" != fallback ] && [ -z "${VANTOREL_TB_BRIDGE:-}" ] && [ "${VANTOREL_TB_REQUIRE_CHROMIUM:-}" != 1 ]; then
    echo "run_test.sh: Skipped"
    echo "no Chromium bridge: ${VANTOREL_TB_BRIDGE_UNAVAILABLE:-none runs for the suite}"
    echo "[  SKIPPED ] run_command.$case"
    exit 77
fi
rm -rf "$work"
. "$source_dir/scripts/wine-env.sh"
wine_env_private_prefix "$work"
# A virtual display of its own (the suite's would count as a real one) and the engine the
# command chooses by itself.
unset DISPLAY VANTOREL_REAL_DISPLAY VANTOREL_TB_ENGINE

bad=0
fail() { echo "FAIL: $*"; bad=1; }
if [ "$case" = demo ] || [ "$case" = fallback ]; then
    page="$source_dir/tests/demo/www"
    # Longer than the demo takes: a demo that does not end by itself is closed, and says so.
    seconds=25
else
    page="$source_dir/tests/scripts/endless_page"
    seconds=3
fi
if [ "$case" = fallback ]; then
    # A Node.js that ends at once, as a broken one does: the bridge cannot start.
    mkdir -p "$work/broken-node"
    printf '#!/bin/sh\nexit 1\n' >"$work/broken-node/node"
    chmod +x "$work/broken-node/node"
    PATH="$work/broken-node:$PATH"
fi
status=0
BUILD_DIR="$build" RUN_SECONDS=$seconds sh "$source_dir/scripts/show-page" "$page" "$work" \
    </dev/null >"$work/output.txt" 2>&1 || status=$?
echo "show-page ended with exit code $status; its output:"
cat "$work/output.txt"
out="$work/output.txt"
log="$work/demo/browser.log"
shot="$work/demo-screenshot.png"

[ "$status" -eq 0 ] || fail "exit code $status"
grep -q "^run: Vantorel.exe ended with exit code 0$" "$out" || fail "no exit code 0 printed"
if [ "$case" = fallback ]; then
    grep -q "^run: Chromium cannot run the page: .*; the page runs in JScript$" "$out" ||
        fail "no word of why Chromium cannot run the page"
    grep -q "^run: starting Vantorel.exe (jscript engine) in a Wine desktop on a virtual display" "$out" ||
        fail "not started on the JScript engine on a virtual display"
else
    grep -q "^run: starting Vantorel.exe (chromium engine) in a Wine desktop on a virtual display" "$out" ||
        fail "not started on the Chromium engine on a virtual display"
fi
grep -q "^run: screenshot of the window saved as $shot$" "$out" || fail "no screenshot named"
[ -s "$shot" ] || fail "no screenshot $shot"

if [ "$case" = fallback ]; then
    grep -q "closing the program's window" "$out" && fail "the demo page did not end the program by itself"
    grep -q "^page Vorführung endet in drei Sekunden" "$log" || fail "the demo page's ruhe did not run"
elif [ "$case" = demo ]; then
    grep -q "closing the program's window" "$out" && fail "the demo page did not end the program by itself"
    grep -q "^page Vorführung endet in drei Sekunden" "$log" || fail "the demo page's ruhe did not run"
    if [ -s "$shot" ]; then
        # The window with its frame in the 1600x1000 desktop: smaller than the desktop (not
        # the whole screen); along the top the title bar, not the page; below it the page as
        # Chromium paints it, white (the test browser's own view of a page in JScript is the
        # host's black, and so is a view that shows nothing).
        size=$(identify -format '%w %h' "$shot")
        w=${size% *}
        h=${size#* }
        echo "screenshot: $w x $h"
        if [ "$w" -ge 1600 ] || [ "$h" -ge 1000 ] || [ "$w" -lt 640 ] || [ "$h" -lt 400 ]; then
            fail "the screenshot ($w x $h) is not the program's window in the 1600x1000 desktop"
        fi
        white() { convert "$shot" "$@" -colorspace gray -threshold 96% -format '%[fx:int(100*mean)]' info:; }
        top=$(white -crop "${w}x12+0+3")
        page_white=$(white -crop "$((w - 40))x$((h - 80))+20+60")
        echo "near-white: $top% of the title bar's rows, $page_white% of the page"
        [ "$top" -lt 50 ] || fail "no title bar along the top of the screenshot ($top% white)"
        [ "$page_white" -ge 80 ] || fail "the page is not shown as Chromium paints it ($page_white% white)"
    fi
else
    grep -q "^run: closing the program's window after 3 s$" "$out" || fail "not closed through its window after 3 s"
    grep -q "^page ruhe: schreibe = true$" "$log" || fail "ruhe did not run (no line of it in $log)"
    saved=$(cat "$work/demo/Saves/ruhe.spur.json" 2>/dev/null || true)
    [ "$saved" = '{"geschlossen":true}' ] || fail "ruhe's save is not there: '$saved'"
fi

if [ $bad -eq 0 ]; then
    echo "ok: ./scripts/run's start of the $case page"
    rm -rf "$work"
else
    echo "the test browser's log ($log):"
    cat "$log" 2>/dev/null || true
fi
exit $bad
