@echo off
rem Runs the test programs of this folder natively on Windows 10 or 11 (x64): the same
rem cross-built binaries the Linux build tests under Wine. The folder is self-contained
rem (the build fills it: build\<preset>\windows-tests); copy it anywhere writable and run
rem   run-tests.cmd [extra GoogleTest arguments, for example --gtest_filter=RealRuntime.*]
rem Results go to results\<program>.xml (JUnit form); the exit code is 0 only when every
rem program passed. The window-geometry and display-mode cases need a screen of a given size that the
rem Linux run sets up, so they are left out here. Tests of the real WebView2 runtime run
rem when one is installed and skip with the reason otherwise. The tests write below this
rem folder, and bild's tests also into the user's Pictures\Vantorel.
setlocal
cd /d "%~dp0"
if not exist results mkdir results
set failed=
for %%p in (unit_tests testbrowser_test e2e_tests) do (
    echo ===== %%p
    %%p.exe --gtest_filter=-ScreenGeometry.*:DisplayChange.* --gtest_output=xml:results\%%p.xml %*
    if errorlevel 1 (
        echo ===== %%p FAILED
        set failed=1
    )
)
if defined failed (
    echo Some tests failed.
    exit /b 1
)
echo All test programs passed.
exit /b 0
