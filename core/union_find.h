// The package's union-finds, all on one representation: an array over the elements
// 0..n-1 in which an element holds its parent, or, when it is a root, minus the size of
// its set. Finding halves the path, merging hangs the smaller set under the larger.
//
// UnionFind is the plain structure; TrialUnionFind forgets its unions at each new trial
// at no cost, for counting what a candidate would merge; UndoableUnionFind takes back its
// latest unions, for searches that try sets nested in one another; FindRoot and LinkRoots
// are the two steps on a bare array, for loops that keep the array in a local.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace mlst {

// The root of `element` in `parent`: every element on the way comes to point at its
// grandparent.
inline int FindRoot(int* parent, int element) {
  while (parent[element] >= 0) {
    const int up = parent[element];
    if (parent[up] < 0) return up;
    parent[element] = parent[up];
    element = parent[up];
  }
  return element;
}

// Joins the sets of the roots a and b (a != b): the larger set takes the smaller one.
// Returns the root of the joined set.
inline int LinkRoots(int* parent, int a, int b) {
  if (parent[a] > parent[b]) std::swap(a, b);
  parent[a] += parent[b];
  parent[b] = a;
  return a;
}

class UnionFind {
 public:
  explicit UnionFind(int elements = 0) : parent_(elements > 0 ? elements : 0, -1), sets_(Elements()) {}

  int Elements() const { return static_cast<int>(parent_.size()); }
  // The number of sets; each element alone is one.
  int Sets() const { return sets_; }

  // Every element back in a set of its own.
  void Reset() {
    parent_.assign(parent_.size(), -1);
    sets_ = Elements();
  }

  int Find(int element) { return FindRoot(parent_.data(), element); }

  // Joins the sets of a and b; returns whether they were apart.
  bool Merge(int a, int b) {
    const int rootA = Find(a);
    const int rootB = Find(b);
    if (rootA == rootB) return false;
    LinkRoots(parent_.data(), rootA, rootB);
    --sets_;
    return true;
  }

  // The array itself, for a loop that finds and links on it and then sets the count.
  int* Data() { return parent_.data(); }
  const std::vector<int>& Parents() const { return parent_; }
  void SetSets(int sets) { sets_ = sets; }

 private:
  std::vector<int> parent_;
  int sets_ = 0;
};

// A union-find for one trial at a time: an element joins the current trial when first
// touched, so that starting a new trial costs nothing however many elements there are.
// Used to count what a candidate's edges would merge among components that are
// themselves left as they are.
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
    LinkRoots(parent_.data(), rootA, rootB);
    return true;
  }

  // The representative of `element` in this trial.
  int Find(int element) {
    if (trialOf_[element] != trial_) {
      trialOf_[element] = trial_;
      parent_[element] = -1;
      return element;
    }
    int* parent = parent_.data();
    // Every element on the path was touched in this trial: only touched elements are
    // ever linked to.
    return FindRoot(parent, element);
  }

 private:
  std::vector<int> parent_;
  std::vector<std::uint64_t> trialOf_;
  std::uint64_t trial_ = 0;
};

// A union-find whose latest unions can be taken back, newest first. Finding does not
// shorten paths (that would outlive an undo); hanging the smaller set under the larger
// keeps them within log n.
class UndoableUnionFind {
 public:
  explicit UndoableUnionFind(int elements) : parent_(elements > 0 ? elements : 0, -1), sets_(Elements()) {}

  int Elements() const { return static_cast<int>(parent_.size()); }
  int Sets() const { return sets_; }

  int Find(int element) const {
    while (parent_[element] >= 0) element = parent_[element];
    return element;
  }

  // Joins the sets of a and b; returns whether they were apart.
  bool Merge(int a, int b) {
    const int rootA = Find(a);
    const int rootB = Find(b);
    if (rootA == rootB) return false;
    const int sizeA = parent_[rootA], sizeB = parent_[rootB];
    const int root = LinkRoots(parent_.data(), rootA, rootB);
    hung_.emplace_back(root == rootA ? rootB : rootA, root == rootA ? sizeB : sizeA);
    --sets_;
    return true;
  }

  // A point to come back to: Undo(mark) takes back every union made since.
  std::size_t Mark() const { return hung_.size(); }
  void Undo(std::size_t mark) {
    while (hung_.size() > mark) {
      const auto [child, size] = hung_.back();
      hung_.pop_back();
      parent_[parent_[child]] -= size;
      parent_[child] = size;
      ++sets_;
    }
  }

 private:
  std::vector<int> parent_;
  // The roots that unions hung under others, with the sizes (negated) they had then,
  // oldest first.
  std::vector<std::pair<int, int>> hung_;
  int sets_ = 0;
};

}  // namespace mlst
