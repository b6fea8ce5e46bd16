@echo off
rem Runs the test programs of this folder natively on Windows 10 or 11 (x64): the same
rem cross-built binaries the Linux build tests under Wine, which runs them from this very
rem folder. The folder is self-contained (the build fills it: build\<preset>\windows-tests);
rem copy it anywhere writable and run
rem   run-tests.cmd [extra GoogleTest arguments, for example --gtest_filter=RealRuntime.*]
rem Results go to results\<program>.xml (JUnit form); the exit code is 0 only when every
rem program ended with 0: any other code fails the run, a crash's negative one too.
rem
rem Before a run:
rem - No administrator rights are needed. The tests that make symbolic links skip, with
rem   the reason, unless Windows lets a user make them (Developer Mode, or an administrator).
rem - A folder copied from a download or a network share may be blocked: Windows then
rem   refuses to start its programs. Unblock it in PowerShell, in the folder:
rem     Get-ChildItem -Recurse | Unblock-File
rem - Hands off keyboard and mouse while it runs: the input tests bring windows to the front
rem   and send keys and clicks with SendInput, and the end-to-end tests open windows and
rem   message boxes of their own and press their buttons.
rem - A run of the three programs one after the other takes several minutes (about eight
rem   under Wine on the build machine).
rem
rem The window-geometry and display-mode cases need a screen of a given size that the Linux
rem run sets up, so they are left out here. Tests that need a larger screen than this one
rem skip with the reason (the largest need is 1380x930; a hosted runner's screen is
rem 1024x768). Tests of the real WebView2 runtime run when one is installed and skip with
rem the reason otherwise (they fail instead when VANTOREL_REQUIRE_RUNTIME is 1).
rem The tests write below this folder (scratch\, results\), and the picture tests also
rem into the user's Pictures\Vantorel: they put back what was there and remove what they
rem stored, leaving at most that folder itself, empty, where there was none before.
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
