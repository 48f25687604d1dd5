// The summary block on standard output and the result file of a finished run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/clock.h"

namespace mlst {

// The three layouts of the summary block, one per program.
enum class ReportStyle { Greedy, CrossEntropy, Evolutionary };

// Prints the summary block. The clock is read once, at the point of the block where
// the program's layout puts it; that elapsed time is printed and returned so that the
// result file stores the same value.
double PrintSummary(std::ostream& out, ReportStyle style, bool converged,
                    const std::vector<int>& labels, const RunClock& clock);

// The labels joined by "," with nothing around them.
std::string JoinLabels(const std::vector<int>& labels);

// Replaces the file at `path` with the labels, a newline and the seconds, whole or not
// at all (see AtomicFile). Returns an empty string, or the one line that says why the
// file could not be written; the old file is then untouched.
std::string WriteToFille(const std::vector<int>& labels, double elapsed, std::string path);

// As above, but writes -1 in place of the labels when `components` is above 1.
std::string WriteToFille(const std::vector<int>& labels, double elapsed, std::string path, int components);

}  // namespace mlst
