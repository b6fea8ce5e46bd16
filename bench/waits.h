// The waits a player meets (import, schreibe, dateien), measured against work by hand.
#pragma once
#include <string>
#include <vector>

// The clock of every figure, in seconds; and the median of some timings.
double Seconds();
double Median(std::vector<double> values);

// Prints a figure with its target and counts it for the exit code.
void BenchFigure(const char* what, double value, double target);
// Prints a figure for information: it decides nothing of the exit code.
void BenchInformation(const char* what, double value);
// Measures and prints the three in a program folder made below scratch, and removes it
// again. False on a wrong result.
bool MeasurePlayerWaits(const std::wstring& scratch);
