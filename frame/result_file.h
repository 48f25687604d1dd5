// Reading the label sets that runs report: a result file (labels line, then seconds) or
// a label list such as "3,1,4".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mlst {

// Why a result file or label list cannot be taken, as one line.
struct LabelSetError {
  std::string message;
};

// Labels joined by "," as the solvers write them; an empty text is the empty set.
// Throws LabelSetError for an item that is not a 32-bit label number.
std::vector<int> ParseLabelList(const std::string& text);

// The labels of a result file of an instance with L labels, or nothing for a run that
// did not converge ("-1"). CR LF line ends read like LF. Throws LabelSetError when the
// file cannot be read or is not a result file, including a file longer than any result
// of the instance, which is refused without being held in memory.
std::optional<std::vector<int>> ReadResultFile(const std::string& path, int L);

// Throws LabelSetError for a label outside 0..L-1 or one named twice.
void CheckLabelRange(const std::vector<int>& labels, int L);

// The labels of the result file at `path` as the start set of a run on an instance with
// L labels: ReadResultFile and CheckLabelRange in one, a file that holds "-1" (a run
// without a set) refused too. Throws LabelSetError whose message names the path.
std::vector<int> ReadStartSet(const std::string& path, int L);

}  // namespace mlst
