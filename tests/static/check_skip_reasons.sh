#!/bin/sh
# The list of skipped tests with their reasons that the test command prints after CTest's
# summary (tests/support/skip_reasons.sh), from a real CTest run of a small project of its
# own: tests that pass, fail, and skip as GoogleTest skips (with a reason of one line, of two
# lines, and with none). Only the skipped ones are listed, each with its own reason.
#   check_skip_reasons.sh SOURCE_DIR WORK_DIR [CTEST]
set -eu
source_dir=$1
work=$2
ctest=${3:-ctest}
rm -rf "$work"
mkdir -p "$work/project"
# A test program's output as GoogleTest writes it for a case that skips.
cat >"$work/case.sh" <<'CASE'
name=$1
echo "Running main() from gtest_main.cc"
echo "Note: Google Test filter = $name"
echo "[ RUN      ] $name"
case $name in
    Demo.Passes) echo "[       OK ] $name (0 ms)"; exit 0 ;;
    Demo.Fails) echo "x_test.cpp:9: Failure"; echo "Skipped is a word a failure may say"; echo "[  FAILED  ] $name (0 ms)"; exit 1 ;;
esac
echo "x_test.cpp:12: Skipped"
case $name in
    Demo.OneLine) echo "Wine does this; Windows does that" ;;
    Demo.TwoLines) echo "the first line of the reason"; echo "and its second" ;;
esac
echo "[  SKIPPED ] $name (1 ms)"
echo "[  PASSED  ] 0 tests."
echo "[  SKIPPED ] 1 test, listed below:"
echo "[  SKIPPED ] $name"
CASE
{
    for name in Demo.Passes Demo.OneLine Demo.Fails Demo.TwoLines Demo.NoReason; do
        echo "add_test($name sh \"$work/case.sh\" $name)"
        # As gtest_discover_tests marks its tests.
        echo "set_tests_properties($name PROPERTIES SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")"
    done
} >"$work/project/CTestTestfile.cmake"
(cd "$work/project" && "$ctest" -j 3 >"$work/ctest.txt" 2>&1) || true
sh "$source_dir/tests/support/skip_reasons.sh" "$work/project/Testing/Temporary/LastTest.log" >"$work/printed.txt"
LC_ALL=C sort "$work/printed.txt" >"$work/listed.txt"
LC_ALL=C sort >"$work/expected.txt" <<'EXPECTED'

Skipped tests and their reasons:
  Demo.NoReason: (no reason given)
  Demo.OneLine: Wine does this; Windows does that
  Demo.TwoLines: the first line of the reason and its second
EXPECTED
if ! cmp -s "$work/expected.txt" "$work/listed.txt"; then
    echo "FAIL: the skipped tests are not listed with their reasons; CTest said:"
    cat "$work/ctest.txt"
    echo "listed (sorted):"
    cat "$work/listed.txt"
    exit 1
fi
# What CTest itself says, so that the list stands beside its own.
grep -q "Demo.OneLine (Skipped)" "$work/ctest.txt" || { echo "FAIL: CTest did not count Demo.OneLine as skipped"; cat "$work/ctest.txt"; exit 1; }
echo "ok: the three skipped tests listed with their reasons, the others not"
cat "$work/printed.txt"
