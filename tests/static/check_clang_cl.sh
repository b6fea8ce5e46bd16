#!/bin/sh
# Compiles every source of the program with clang-cl for x86-64 Windows in the MSVC
# dialect (_MSC_VER defined, no __GNUC__, MSVC's language rules, /W4 and the pedantic
# warnings, such as for GCC's extensions, as errors), as a check of the branches the
# sources keep for Visual Studio. The headers are mingw-w64's, with the shim in
# clang_cl/ beside this script; the program's definitions come from the build
# (CMakeLists.txt), the MSVC-only one as its MSVC branch sets it. What only MSVC itself
# compiles (code for _MSC_VER without __clang__) is left to the workflow's MSVC build.
#   check_clang_cl.sh CLANG_CL SOURCE_DIR WORK_DIR DEFINITIONS -- SOURCES...
set -eu
clang_cl=$1 source_dir=$2 work=$3
shift 3
definitions=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    definitions="$definitions /D$1"
    shift
done
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "FAIL: no sources given"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
headers=/usr/share/mingw-w64/include
[ -f "$headers/windows.h" ] || { echo "FAIL: no mingw-w64 headers in $headers"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
status=0
count=0
for source in "$@"; do
    count=$((count + 1))
    if ! "$clang_cl" --target=x86_64-pc-windows-msvc -fms-compatibility-version=19.40 /nologo /c \
        /std:c++17 /W4 /WX -Wpedantic /GR- /EHs-c- /Fo"$work/$count.obj" -imsvc "$headers" \
        /FI"$here/clang_cl/mingw_headers_for_msvc.h" $definitions /D_CRT_SECURE_NO_WARNINGS \
        /I"$source_dir/src" -- "$source" >"$work/$count.log" 2>&1; then
        echo "FAIL: $source"
        cat "$work/$count.log"
        status=1
    fi
done
[ $status -eq 0 ] && echo "clang-cl ($("$clang_cl" --version | head -n 1)): all $count sources of the program compile in the MSVC dialect"
exit $status
