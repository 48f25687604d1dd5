/*
 * Prints the summary first, then writes the result file with the elapsed time that the summary
 * returned, so both outputs carry one measurement.
 */
#include "frame/solver_program.h"

#include <iostream>

#include "frame/report.h"

namespace mlst {

bool ReportLabels(const CommandLine& line, const std::vector<int>& labels, const RunClock& clock) {
  const double elapsed = PrintSummary(std::cout, ReportStyle::Greedy, true, labels, clock);
  if (!line.Given("outpath")) return true;
  const std::string error = WriteToFille(labels, elapsed, line.outpath);
  if (error.empty()) return true;
  Refuse(error);
  return false;
}

}  // namespace mlst
