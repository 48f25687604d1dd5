/*
 * Walks the labels once, marking each in a table of L flags, and returns the message for the first
 * offending entry.
 */
#include "core/label_set.h"

namespace mlst {

std::string LabelSetProblem(const std::vector<int>& labels, int L) {
  std::vector<bool> seen(L > 0 ? L : 0, false);
  for (int label : labels) {
    // The range check comes first because `label` indexes `seen` below.
    if (label < 0 || label >= L) {
      if (L <= 0) return "label " + std::to_string(label) + " given, but the instance has no labels";
      return "label " + std::to_string(label) + " is outside 0.." + std::to_string(L - 1);
    }
    if (seen[label]) return "label " + std::to_string(label) + " appears twice";
    seen[label] = true;
  }
  return "";
}

}  // namespace mlst
