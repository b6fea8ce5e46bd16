#!/bin/sh
# After the parts of the fresh-prefix run (fresh_prefix_run.sh): together they must have
# run every test that run-tests.cmd runs, each test once, in each of the three programs,
# as the one run in a row would have. The list of tests is each program's own, with the
# filter run-tests.cmd gives it.
#   fresh_prefix_results.sh WINDOWS_TESTS_DIR WORK_DIR PARTS
set -eu
folder=$1
work=$2
parts=$3
: "${WINEPREFIX:?run through scripts/test, which sets up the Wine prefix}"
filter=$(tr -d '\r' <"$folder/run-tests.cmd" | sed -n 's/^ *%%p\.exe .*--gtest_filter=\([^ ]*\).*/\1/p')
[ -n "$filter" ] || { echo "FAIL: no --gtest_filter in run-tests.cmd's line that runs the programs"; exit 1; }

bad=0
for program in unit_tests testbrowser_test e2e_tests; do
    wine "$folder/$program.exe" --gtest_list_tests --gtest_filter="$filter" </dev/null | tr -d '\r' |
        awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }' | grep -v 'DISABLED_' | LC_ALL=C sort >"$work/$program.expected"
    : >"$work/$program.ran"
    part=1
    while [ "$part" -le "$parts" ]; do
        xml="$work/results-$part/$program.xml"
        if [ -s "$xml" ]; then
            # <testcase name="Case" ... classname="Suite" />, as GoogleTest writes it.
            sed -n 's/.*<testcase name="\([^"]*\)".* classname="\([^"]*\)".*/\2.\1/p' "$xml" >>"$work/$program.ran"
        else
            echo "FAIL: part $part has no results for $program"
            bad=1
        fi
        part=$((part + 1))
    done
    LC_ALL=C sort "$work/$program.ran" >"$work/$program.ran.sorted"
    expected=$(wc -l <"$work/$program.expected")
    [ "$expected" -gt 0 ] || { echo "FAIL: $program lists no test"; bad=1; }
    twice=$(uniq -d "$work/$program.ran.sorted")
    [ -z "$twice" ] || { echo "FAIL: $program ran these in more than one part:"; echo "$twice" | sed 's/^/    /'; bad=1; }
    missing=$(LC_ALL=C comm -23 "$work/$program.expected" "$work/$program.ran.sorted")
    [ -z "$missing" ] || { echo "FAIL: no part of $program ran these:"; echo "$missing" | sed 's/^/    /'; bad=1; }
    extra=$(LC_ALL=C comm -13 "$work/$program.expected" "$work/$program.ran.sorted" | uniq)
    [ -z "$extra" ] || { echo "FAIL: $program ran these, which it does not list:"; echo "$extra" | sed 's/^/    /'; bad=1; }
    skipped=0
    for xml in "$work"/results-*/"$program.xml"; do
        [ -f "$xml" ] && skipped=$((skipped + $(grep -c '<skipped ' "$xml" || true)))
    done
    echo "$program: $(wc -l <"$work/$program.ran.sorted") of its $expected tests ran in $parts parts, $skipped skipped"
done
exit $bad
