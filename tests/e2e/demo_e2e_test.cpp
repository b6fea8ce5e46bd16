// The demo page that ./scripts/run starts a newcomer with, run by the real program: each
// call it shows gives the result the page teaches, refused ones included, and the save its
// close hook makes is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "scratch.h"

namespace {

TEST(DemoPage, EveryCallShowsItsResultAndTheCloseHookSaves)
{
    ProgramRun run;
    // The build puts the page beside the test programs.
    ASSERT_TRUE(CopyFileW(BesideTestProgram(L"demo\\www\\index.html").c_str(), run.PathOf(L"www\\index.html").c_str(),
                          FALSE))
        << "copying the demo page: error " << GetLastError();
    ASSERT_TRUE(run.Start());
    DWORD code = 999;
    ASSERT_TRUE(run.Wait(&code)) << run.LogText();
    EXPECT_EQ(0u, code) << run.LogText();

    const std::string stand = "{\\\"ort\\\":\\\"Vantorel\\\",\\\"runde\\\":1}";
    const std::vector<std::string> expected = {
        "page dateien() = \"[]\"",
        "page datei(\"C:\\\\nicht\\\\gelistet.dat\") = null",
        "page schreibe(\"vorfuehrung\", \"" + stand + "\") = true",
        "page lies(\"vorfuehrung\") = \"" + stand + "\"",
        "page Spielstand gleich: true",
        "page schreibe(\"vorfuehrung-ende\", \"" + stand + "\") = false",
        "page lies(\"gibtesnicht\") = null",
        "page schreibe(\"vorfuehrung.weg\", \"{}\") = true",
        "page loesche(\"vorfuehrung.weg\") = true",
        "page loesche(\"vorfuehrung.weg\") = false",
        "page ende() = true",
        "page schreibe(\"vorfuehrung.ende\", \"{\\\"beendet\\\":true}\") = true",
        "page Vorf\xC3\xBChrung endet in drei Sekunden",
    };
    std::vector<std::string> shown;
    for (const std::string& line : run.Log()) {
        if (line.compare(0, 5, "page ") == 0)
            shown.push_back(line);
        EXPECT_NE(0, line.compare(0, 12, "script-error")) << run.LogText();
    }
    EXPECT_EQ(expected, shown) << run.LogText();

    EXPECT_EQ("{\"ort\":\"Vantorel\",\"runde\":1}", ReadTestFile(run.PathOf(L"Saves\\vorfuehrung.json")));
    EXPECT_EQ("{\"beendet\":true}", ReadTestFile(run.PathOf(L"Saves\\vorfuehrung.ende.json")));
    EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\vorfuehrung-ende.json")));
    EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\vorfuehrung.weg.json")));
}

} // namespace
