// A union-find over a fixed range of elements for one trial at a time: an element joins
// the current trial when first touched, so starting a new trial costs nothing however
// many elements there are. Used to count what a candidate label's edges would merge
// among components that are themselves left as they are.
#pragma once

#include <cstdint>
#include <vector>

class TrialUnionFind {
 public:
  explicit TrialUnionFind(int elements) : parent_(elements > 0 ? elements : 0), trialOf_(parent_.size(), 0) {}

  // Forgets every union of the previous trial. 64-bit stamps do not wrap in any run.
  void StartTrial() { ++trial_; }

  // Joins the sets of a and b in this trial; returns whether they were apart.
  bool Merge(int a, int b) {
    const int rootA = Find(a);
    const int rootB = Find(b);
    if (rootA == rootB) return false;
    parent_[rootA] = rootB;
    return true;
  }

  // The representative of `element` in this trial, by path halving.
  int Find(int element) {
    if (trialOf_[element] != trial_) {
      trialOf_[element] = trial_;
      parent_[element] = element;
      return element;
    }
    while (parent_[element] != element) {
      parent_[element] = parent_[parent_[element]];
      element = parent_[element];
    }
    return element;
  }

 private:
  std::vector<int> parent_;
  std::vector<std::uint64_t> trialOf_;
  std::uint64_t trial_ = 0;
};
