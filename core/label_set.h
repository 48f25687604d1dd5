// The check of a label set against an instance's labels, shared by the programs, the
// tools and the library, so that all of them refuse a set with the same words.
#pragma once

#include <string>
#include <vector>

namespace mlst {

// Why `labels` is not a set of labels 0..L-1: a label outside the range ("label 9 is
// outside 0..4", "label -2 given, but the instance has no labels") or one named twice
// ("label 1 appears twice"); empty when it is one.
std::string LabelSetProblem(const std::vector<int>& labels, int L);

}  // namespace mlst
