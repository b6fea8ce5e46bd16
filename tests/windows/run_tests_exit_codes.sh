#!/bin/sh
# run-tests.cmd under Wine's cmd, in a folder whose three test programs are stand-ins
# (runtests_standin.exe under their names) that end as each case says. Only a run in
# which every program ended with 0 may pass; every program runs, with the extra
# arguments, whatever an earlier one did.
#   run_tests_exit_codes.sh STANDIN_EXE RUN_TESTS_CMD WORK_DIR
set -eu
standin=$1
script=$2
work=$3
: "${WINEPREFIX:?run through scripts/test, which sets up the Wine prefix}"
programs="unit_tests testbrowser_test e2e_tests"

bad=0
# Each case: its name, the exit code run-tests.cmd must end with, then how each program
# ends (STANDIN_<program>=...; "missing" leaves the program out of the folder).
check() {
    name=$1 expected=$2
    shift 2
    folder="$work/$name"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$script" "$folder/run-tests.cmd"
    missing=
    for program in $programs; do
        cp "$standin" "$folder/$program.exe"
    done
    unset STANDIN_unit_tests STANDIN_testbrowser_test STANDIN_e2e_tests
    for setting in "$@"; do
        case "$setting" in
            *=missing) missing=${setting%=missing}; rm -f "$folder/$missing.exe" ;;
            *) export "STANDIN_$setting" ;;
        esac
    done
    status=0
    (cd "$folder" && wine cmd /c run-tests.cmd --gtest_filter=Some.* </dev/null >output.txt 2>&1) || status=$?
    problems=
    [ "$status" -eq "$expected" ] || problems="$problems; exit code $status, not $expected"
    for program in $programs; do
        [ "$program" = "$missing" ] && continue
        line=$(grep "^$program " "$folder/standin.log" 2>/dev/null || true)
        case "$line" in
            *"--gtest_output=xml:results\\$program.xml"*"--gtest_filter=Some.*"*) ;;
            "") problems="$problems; $program did not run" ;;
            *) problems="$problems; $program ran as: $line" ;;
        esac
    done
    if [ "$expected" -eq 0 ]; then
        grep -q "All test programs passed." "$folder/output.txt" || problems="$problems; no success line"
    else
        grep -q "Some tests failed." "$folder/output.txt" || problems="$problems; no failure line"
    fi
    if [ -n "$problems" ]; then
        echo "FAIL: $name$problems"
        sed 's/^/    /' "$folder/output.txt"
        bad=1
    else
        echo "ok: $name (exit code $status)"
    fi
}

check all_pass 0
check crash_last 1 e2e_tests=crash
check crash_first 1 unit_tests=crash
check exit_one 1 testbrowser_test=1
check exit_two 1 e2e_tests=2
check exit_minus_one 1 unit_tests=-1
check program_missing 1 testbrowser_test=missing
exit $bad
