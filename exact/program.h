// The mlst-exact program: run frame plus branch and cut in CBC.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "shared/clock.h"

// Reads the labels of a result file (its first line: labels joined by ",", "-1" for a
// run without a set) for an instance with labels 0..L-1 into `labels`, which stays
// empty for "-1". Returns "line: what is wrong" instead when the line is malformed,
// names a label outside 0..L-1 or names one twice.
std::optional<std::string> ReadInitLabels(std::istream& in, int L, std::optional<std::vector<int>>& labels);

// The whole program after the start time was taken; returns the exit status.
int ExactMain(int argc, const char* const argv[], const RunClock& clock);
