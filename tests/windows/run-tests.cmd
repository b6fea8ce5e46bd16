@echo off
rem Runs the test programs of this folder natively on Windows 10 or 11 (x64): the same
rem cross-built binaries the Linux build tests under Wine, which runs them from this very
rem folder. The folder is self-contained (the build fills it: build\<preset>\windows-tests);
rem copy it anywhere writable and run
rem   run-tests.cmd [extra GoogleTest arguments, for example --gtest_filter=RealRuntime.*]
rem Results go to results\<program>.xml (JUnit form); the exit code is 0 only when every
rem program ended with 0: any other code fails the run, a crash's negative one too. The
rem window-geometry and display-mode cases need a screen of a given size that the Linux
rem run sets up, so they are left out here; tests that need a larger screen than this one skip with the
rem reason. Tests of the real WebView2 runtime run when one is installed and skip with the
rem reason otherwise (they fail instead when VANTOREL_REQUIRE_RUNTIME is 1). The tests
rem write below this folder, and bild's tests also into the user's Pictures\Vantorel.
setlocal
cd /d "%~dp0"
if not exist results mkdir results
set failed=
rem "if errorlevel N" means N or more: a crashed program's code is negative, which only
rem "if not errorlevel 0" sees.
for %%p in (unit_tests testbrowser_test e2e_tests) do (
    echo ===== %%p
    %%p.exe --gtest_filter=-ScreenGeometry.*:DisplayChange.* --gtest_output=xml:results\%%p.xml %*
    if errorlevel 1 (
        set failed=1
        echo ===== %%p FAILED
    ) else if not errorlevel 0 (
        set failed=1
        echo ===== %%p FAILED
    )
)
if defined failed (
    echo Some tests failed.
    exit /b 1
)
echo All test programs passed.
exit /b 0
