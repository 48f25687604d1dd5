/*
 * Keeps a set of labels as an unordered list together with each label's index in it, -1 when
 * absent, so that adding and removing take constant time.
 */
#include <algorithm>

#include "search/search.h"

namespace mlst {

// ---------------------------------------------------------------------------------------
// LabelSet

void LabelSet::Insert(int label) {
  if (position_[label] >= 0) return;
  position_[label] = static_cast<int>(members_.size());
  members_.push_back(label);
}

void LabelSet::Erase(int label) {
  const int index = position_[label];
  if (index < 0) return;
  const int last = members_.back();
  members_[index] = last;
  position_[last] = index;
  members_.pop_back();
  // Last, since erasing the final member writes its index back above.
  position_[label] = -1;
}

void LabelSet::Assign(const std::vector<int>& labels) {
  for (int label : members_) position_[label] = -1;
  members_.clear();
  for (int label : labels) Insert(label);
}

}  // namespace mlst
