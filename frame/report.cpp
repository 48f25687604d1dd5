/*
 * Formats a finished run twice: PrintSummary writes the block for the reader, and WriteToFille
 * stores labels and seconds through ReplaceFileAtomically. PrintSummary returns the elapsed time
 * it printed, to be handed to WriteToFille, so that both show one clock reading. JoinLabels gives
 * both the same label text.
 */
#include "frame/report.h"

#include <sstream>
#include <utility>

#include "frame/atomic_file.h"

namespace mlst {

namespace {

const char* const kSeparator = "----------------------";

void PrintCountAndLabels(std::ostream& out, const std::vector<int>& labels) {
  out << "# of labels used: (" << labels.size() << ")\n";
  // Labels 3 and 7 print as "Labels: {3,7}".
  out << "Labels: {" << JoinLabels(labels);
  // An empty list has no closing brace; stored outputs are compared against this form.
  if (!labels.empty()) out << "}";
  out << "\n";
}

void PrintTimeLine(std::ostream& out, double elapsed) { out << "elapsed time: " << elapsed << "\n"; }

}  // namespace

std::string JoinLabels(const std::vector<int>& labels) {
  std::string joined;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) joined += ',';
    joined += std::to_string(labels[i]);
  }
  return joined;
}

double PrintSummary(std::ostream& out, ReportStyle style, bool converged,
                    const std::vector<int>& labels, const RunClock& clock) {
  double elapsed = 0.0;
  // The styles differ in where the clock is read, so moving a read changes which output is counted
  // in the time. A failed run prints one leading separator in CrossEntropy but two in
  // Evolutionary, with the failure line between them. Greedy ignores `converged`.
  switch (style) {
    case ReportStyle::Greedy:
      elapsed = clock.Elapsed();
      out << kSeparator << "\n";
      PrintCountAndLabels(out, labels);
      break;
    case ReportStyle::CrossEntropy:
      out << kSeparator << "\n";
      elapsed = clock.Elapsed();
      if (converged) {
        out << kSeparator << "\n";
        PrintCountAndLabels(out, labels);
      } else {
        out << "FAILED TO CONVERGE\n\n";
      }
      break;
    case ReportStyle::Evolutionary:
      out << kSeparator << "\n";
      if (!converged) out << "FAILED TO CONVERGE\n";
      elapsed = clock.Elapsed();
      out << kSeparator << "\n";
      if (converged) PrintCountAndLabels(out, labels);
      break;
  }
  PrintTimeLine(out, elapsed);
  out << kSeparator << "\n";
  out.flush();
  return elapsed;
}

std::string WriteToFille(const std::vector<int>& labels, double elapsed, std::string path) {
  // One component selects the branch that writes the labels.
  return WriteToFille(labels, elapsed, std::move(path), 1);
}

std::string WriteToFille(const std::vector<int>& labels, double elapsed, std::string path, int components) {
  std::ostringstream text;
  // Labels 3 and 7 after 1.5 seconds give "3,7", a newline and "1.5", with no newline at the end.
  text << (components > 1 ? std::string("-1") : JoinLabels(labels)) << '\n' << elapsed;
  return ReplaceFileAtomically(path, text.str());
}

}  // namespace mlst
