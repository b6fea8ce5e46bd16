#!/bin/sh
# The Chromium bridge's start and end as scripts/wine-env.sh makes them, in a build folder
# of this test's own: it starts and is found through VANTOREL_TB_BRIDGE, Chromium writes
# nothing outside the build folder, the bridge of a killed run does not outlive it (and is
# ended by the next start if it did), and a missing part is named, not started.
#   bridge_lifecycle.sh SOURCE_DIR WORK_DIR
set -eu
source_dir=$1
work=$2
# Where the suite's own bridge could not start, this one cannot either.
if [ -z "${VANTOREL_TB_BRIDGE:-}" ] && [ "${VANTOREL_TB_REQUIRE_CHROMIUM:-}" != 1 ]; then
    echo "skipped: ${VANTOREL_TB_BRIDGE_UNAVAILABLE:-no Chromium bridge runs for the suite}"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work/build" "$work/outside/home" "$work/outside/tmp" "$work/empty"
cd "$source_dir"
# What Chromium would use outside the build folder if the bridge's start did not move it.
export HOME="$work/outside/home" TMPDIR="$work/outside/tmp"
. ./scripts/wine-env.sh
bad=0
fail() { echo "FAIL: $*"; bad=1; }
alive() { [ -n "$1" ] && wine_env_running "$1"; }

# A start, a connection and a stop.
wine_env_bridge_start "$work/build"
wine_env_bridge_wait
case "${VANTOREL_TB_BRIDGE:-}" in
    127.0.0.1:[0-9]*) ;;
    *) fail "no bridge address after the start (${VANTOREL_TB_BRIDGE_UNAVAILABLE:-no reason}); its output:"
       cat "$work/build/chromium-bridge.log"; exit 1 ;;
esac
port=${VANTOREL_TB_BRIDGE#127.0.0.1:}
[ "$(cat "$work/build/chromium-bridge.port")" = "$port" ] || fail "the port file does not hold the port"
node -e "require('net').connect($port, '127.0.0.1', function () { process.exit(0); }).on('error', function () { process.exit(1); })" ||
    fail "the bridge does not accept a connection on $port"
first=$(cat "$work/build/chromium-bridge.pid")
wine_env_bridge_stop
alive "$first" && fail "the bridge $first still runs after the stop"
[ -e "$work/build/chromium-bridge.port" ] && fail "the port file is left after the stop"
left=$(find "$work/outside" -mindepth 2 | head -5)
[ -z "$left" ] || fail "Chromium wrote outside the build folder: $left"
[ -d "$work/build/chromium-bridge/profile" ] || fail "no profile in the build folder"

# A run killed with its shell (its output elsewhere: nothing of it may hold the test's): the
# bridge notices that its parent has gone and ends.
sh -c '. ./scripts/wine-env.sh; wine_env_bridge_start "$1"; wine_env_bridge_wait; exec sleep 300' sh "$work/build" </dev/null >/dev/null 2>&1 &
shell=$!
n=0
while [ ! -s "$work/build/chromium-bridge.port" ] && [ $n -lt 300 ]; do sleep 0.1; n=$((n + 1)); done
orphan=$(cat "$work/build/chromium-bridge.pid" 2>/dev/null || true)
alive "$orphan" || fail "the killed run's bridge did not start"
kill -9 "$shell"
wait "$shell" 2>/dev/null || true
n=0
while alive "$orphan" && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
alive "$orphan" && fail "the bridge $orphan outlived its killed run by 10 s"

# A leftover that has not ended yet (stopped, so it cannot notice anything): the next start
# ends it before starting its own.
rm -f "$work/build/chromium-bridge.port"
sh -c '. ./scripts/wine-env.sh; wine_env_bridge_start "$1"; wine_env_bridge_wait; exec sleep 300' sh "$work/build" </dev/null >/dev/null 2>&1 &
shell=$!
n=0
while [ ! -s "$work/build/chromium-bridge.port" ] && [ $n -lt 300 ]; do sleep 0.1; n=$((n + 1)); done
stuck=$(cat "$work/build/chromium-bridge.pid" 2>/dev/null || true)
kill -STOP "$stuck" 2>/dev/null || fail "no second bridge to stop"
kill -9 "$shell"
wait "$shell" 2>/dev/null || true
wine_env_bridge_start "$work/build"
wine_env_bridge_wait
alive "$stuck" && { fail "the leftover bridge $stuck was not ended by the next start"; kill -9 "$stuck"; }
[ -n "${VANTOREL_TB_BRIDGE:-}" ] || fail "no bridge after a leftover was ended"
wine_env_bridge_stop

# A missing part (here: a source tree without the bridge's packages): nothing is started and
# the reason is exported.
(
    cd "$work/empty"
    wine_env_bridge_start "$work/build"
    wine_env_bridge_wait
    [ -z "${VANTOREL_TB_BRIDGE:-}" ] || fail "a bridge address without its packages"
    case "${VANTOREL_TB_BRIDGE_UNAVAILABLE:-}" in
        *"npm packages are not installed"*) ;;
        *) fail "the reason does not name the packages: ${VANTOREL_TB_BRIDGE_UNAVAILABLE:-}" ;;
    esac
    [ ! -e "$work/build/chromium-bridge.pid" ] || fail "a pid file without a bridge"
    exit $bad
) || bad=1
[ $bad -eq 0 ] && echo "ok: the bridge starts, is found, stops, ends with a killed run and says what is missing"
exit $bad
