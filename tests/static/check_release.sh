#!/bin/sh
# Checks the shipped build of Vantorel.exe: no debug sections, only DLLs that every
# Windows 10 system has, and prints its size.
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

size=$(stat -c %s "$exe")
echo "Vantorel.exe release size: $size bytes ($((size / 1024)) KiB)"
exit $status
