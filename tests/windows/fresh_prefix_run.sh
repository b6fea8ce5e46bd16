#!/bin/sh
# Runs the windows-tests folder as a Windows maintainer would: a copy of it outside the
# build, run-tests.cmd under Wine's cmd, in a Wine prefix made for this run alone (so
# nothing the build's own prefix has set up helps), on a display of the hosted Windows
# runner's default size, 1024x768 (the tests that need a larger screen skip there).
# The whole run in one row takes as long as the rest of the suite several times over, so
# it is cut into PARTS parts that run side by side, each with a copy, a prefix, a display
# and a Wine server of its own: each part runs run-tests.cmd whole, with GoogleTest's
# sharding (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX) choosing every PARTS-th test of each
# program. A part must pass, and its results must show each program run without a
# failure; fresh_prefix_results.sh then checks that the parts together ran every test.
#   fresh_prefix_run.sh WINDOWS_TESTS_DIR WORK_DIR PART PARTS [SCREEN]
#   PART  1 to PARTS; the part's results go to WORK_DIR/results-PART
set -eu
folder=$1
work=$2
part=$3
parts=$4
screen=${5:-1024x768}
results="$work/results-$part"
work="$work/part-$part"

rm -rf "$work" "$results"
mkdir -p "$work/home"
# Without what a run in the folder itself may have left there (its scratch folders and results).
mkdir "$work/windows-tests"
tar -C "$folder" --exclude=./scratch --exclude=./results -cf - . | tar -C "$work/windows-tests" -xf -
. "$(dirname "$0")/../../scripts/wine-env.sh"
wine_env_prefix "$work/wineprefix" "$work/home"
# As on Windows: the scratch folders below the folder that runs.
unset VANTOREL_TEST_SCRATCH
export GTEST_TOTAL_SHARDS="$parts" GTEST_SHARD_INDEX=$((part - 1))
# A Windows machine has no Chromium bridge: the tests on that engine skip, as they do there.
unset VANTOREL_TB_BRIDGE VANTOREL_TB_REQUIRE_CHROMIUM VANTOREL_TB_ENGINE

cleanup() {
    wine_env_server_stop
    wine_env_display_stop
    # The copy, its prefix and its scratch folders (hundreds of megabytes): only the
    # results are kept.
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
wine_env_display "$screen"
# The new prefix, then a persistent server, warm helpers and the desktop's process.
wine_env_server_start

echo "part $part of $parts: every $parts-th test of each program, from test $part on"
status=0
(cd "$work/windows-tests" && wine cmd /c run-tests.cmd </dev/null) || status=$?
echo "run-tests.cmd ended with exit code $status"
[ -d "$work/windows-tests/results" ] && cp -r "$work/windows-tests/results" "$results"
[ "$status" -eq 0 ] || exit 1

bad=0
for program in unit_tests testbrowser_test e2e_tests; do
    xml="$results/$program.xml"
    if [ ! -s "$xml" ]; then
        echo "FAIL: no results for $program ($xml)"
        bad=1
        continue
    fi
    ran=$(grep -c '<testcase ' "$xml" || true)
    failed=$(grep -c '<failure ' "$xml" || true)
    skipped=$(grep -c '<skipped ' "$xml" || true)
    echo "$program: $ran tests, $failed failures, $skipped skipped"
    [ "$failed" -eq 0 ] || { echo "FAIL: $program has failures"; bad=1; }
done
exit $bad
