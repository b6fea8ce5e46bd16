// The waits a player meets (import, schreibe, dateien), measured against work by hand.
#pragma once
#include <string>
#include <vector>

// The clock of every figure, in seconds; and the median of some timings.
double Seconds();
double Median(std::vector<double> values);

// Median of runs paired ratios work / reference, and the two medians; each finish runs
// untimed after its own. The two run by turns, so that the machine's drift meets both
// alike, and each goes first in half of the pairs: whichever runs second meets what the
// first left behind (freed memory, its file's write-back, the freed blocks of the file it
// replaced).
template <class Work, class WorkFinish, class Reference, class ReferenceFinish>
double PairedRatio(int runs, Work work, WorkFinish workFinish, Reference reference, ReferenceFinish referenceFinish,
                   double* workMedian, double* referenceMedian)
{
    std::vector<double> works, references, ratios;
    for (int i = 0; i < runs; ++i) {
        double workTime = 0, referenceTime = 0;
        for (int turn = 0; turn < 2; ++turn) {
            double start = Seconds();
            if ((turn == 0) == (i % 2 == 0)) {
                work();
                workTime = Seconds() - start;
                workFinish();
            } else {
                reference();
                referenceTime = Seconds() - start;
                referenceFinish();
            }
        }
        works.push_back(workTime);
        references.push_back(referenceTime);
        ratios.push_back(workTime / referenceTime);
    }
    *workMedian = Median(works);
    *referenceMedian = Median(references);
    return Median(ratios);
}

// Prints a figure with its target and counts it for the exit code.
void BenchFigure(const char* what, double value, double target);
// Prints a figure for information: it decides nothing of the exit code.
void BenchInformation(const char* what, double value);
// Measures and prints the three in a program folder made below scratch, and removes it
// again. False on a wrong result.
bool MeasurePlayerWaits(const std::wstring& scratch);
