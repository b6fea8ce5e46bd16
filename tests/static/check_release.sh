#!/bin/sh
# Checks the shipped build of Vantorel.exe: no debug sections, only DLLs that every
# Windows 10 system has, no function imported by name that the first Windows 10 release
# (1507) lacks (such a program does not start there at all), and prints its size.
set -eu
exe=$1
[ -f "$exe" ] || { echo "no release build at $exe (scripts/test builds it)"; exit 1; }
objdump=x86_64-w64-mingw32-objdump
status=0

if $objdump -h "$exe" | grep -q '\.debug'; then
    echo "FAIL: debug sections in $exe"; status=1
fi
if $objdump -t "$exe" 2>/dev/null | grep -q '^\['; then
    echo "FAIL: symbol table not stripped"; status=1
fi

# System DLLs of every Windows 10 installation (msvcrt.dll is the system C runtime).
allowed="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll dwmapi.dll msvcrt.dll shlwapi.dll comctl32.dll"
for dll in $($objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    case " $allowed " in
        *" $dll "*) echo "imports $dll" ;;
        *) echo "FAIL: imports $dll, which not every Windows 10 system has"; status=1 ;;
    esac
done

# Functions of USER32 and KERNEL32 that came after Windows 10 1507 (1607 and later); the
# program must look them up at run time instead.
later="GetDpiForSystem GetDpiForWindow GetSystemMetricsForDpi AdjustWindowRectExForDpi SystemParametersInfoForDpi
EnableNonClientDpiScaling SetThreadDpiAwarenessContext GetThreadDpiAwarenessContext GetWindowDpiAwarenessContext
GetAwarenessFromDpiAwarenessContext AreDpiAwarenessContextsEqual IsValidDpiAwarenessContext
SetProcessDpiAwarenessContext GetDpiFromDpiAwarenessContext GetSystemDpiForProcess GetDpiAwarenessContextForProcess
SetThreadDpiHostingBehavior GetThreadDpiHostingBehavior GetWindowDpiHostingBehavior SetDialogDpiChangeBehavior
GetDialogDpiChangeBehavior SetDialogControlDpiChangeBehavior GetDialogControlDpiChangeBehavior
LogicalToPhysicalPointForPerMonitorDPI PhysicalToLogicalPointForPerMonitorDPI InheritWindowMonitor
SetThreadDescription GetThreadDescription"
# The import table lists, under each "DLL Name:", one line per function: address, hint, name.
imported=$($objdump -p "$exe" | awk '/^[[:space:]]*DLL Name:/ { inside = 1; next } inside && NF == 0 { inside = 0 }
    inside && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print $3 }')
[ -n "$imported" ] || { echo "FAIL: no imported function found in $exe"; status=1; }
for function in $later; do
    for name in $imported; do
        if [ "$name" = "$function" ]; then
            echo "FAIL: imports $function, which Windows 10 1507 lacks; look it up with GetProcAddress"
            status=1
        fi
    done
done

size=$(stat -c %s "$exe")
echo "Vantorel.exe release size: $size bytes ($((size / 1024)) KiB)"
exit $status
