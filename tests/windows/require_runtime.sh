#!/bin/sh
# The real-runtime tests where no WebView2 runtime is installed (always under Wine): they
# skip, with the reason, and fail instead when VANTOREL_REQUIRE_RUNTIME is 1.
#   require_runtime.sh E2E_TESTS_EXE WORK_DIR
set -eu
e2e=$1
work=$2
: "${WINEPREFIX:?run through scripts/test, which sets up the Wine prefix}"
mkdir -p "$work"
# The runtime's variants; the Chromium engine's (RealRuntime.*/chromium) need no runtime.
filter='RealRuntime.*/runtime'
names=$(wine "$e2e" --gtest_list_tests --gtest_filter="$filter" </dev/null | tr -d '\r' |
    awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }')
[ -n "$names" ] || { echo "FAIL: no test matches $filter"; exit 1; }
bad=0
for required in "" 1; do
    status=0
    VANTOREL_REQUIRE_RUNTIME=$required wine "$e2e" --gtest_filter="$filter" </dev/null >"$work/output" 2>&1 || status=$?
    if [ -n "$required" ]; then
        want="FAILED" expected_status=nonzero
    else
        want="SKIPPED" expected_status=0
    fi
    case "$expected_status:$status" in
        0:0 | nonzero:[1-9]*) ;;
        *) echo "FAIL: with VANTOREL_REQUIRE_RUNTIME=$required the tests ended with $status"; bad=1 ;;
    esac
    for name in $names; do
        if ! tr -d '\r' <"$work/output" | grep -qE "^\[ +$want +\] $name( |,|$)"; then
            echo "FAIL: with VANTOREL_REQUIRE_RUNTIME=$required, $name is not $want"
            bad=1
        fi
    done
    if [ -n "$required" ] && ! grep -q "VANTOREL_REQUIRE_RUNTIME=1: no WebView2 runtime installed" "$work/output"; then
        echo "FAIL: the failures do not give the reason"
        bad=1
    fi
done
[ $bad -eq 0 ] && echo "ok: $(echo $names | wc -w) real-runtime tests skip, and fail when the runtime is required"
exit $bad
