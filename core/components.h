// Components of the graph that a set of labels spans, counted by union-find over storage
// kept between counts, so that a count allocates nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "core/instance.h"
#include "core/union_find.h"

namespace mlst {

// What a 0/1 row chooses and how many components its labels leave.
struct LabelSetCount {
  int components = 0;
  int labels = 0;
};

// Counts components of label sets of one instance. Built once per run from the
// instance's vertex count and its edges by label (endpoints in 0..V-1). The vertices no
// edge touches are renumbered away at construction: each is a component of its own
// whatever the labels, so a huge declared V with few edges costs no memory.
// Aligned to a cache line: copies that count side by side on several threads, as in a
// vector, must not share one, or every count written back would slow the others down.
class alignas(64) LabelComponents {
 public:
  // Takes the edges by value: pass them with std::move when the caller is done with
  // them, so that the instance is not held twice.
  LabelComponents(int V, EdgesByLabel edgesByLabel);
  // A copy shares the edges and has a union-find of its own, so that copies can count on
  // several threads at once.

  // The number of label lists.
  int Labels() const { return static_cast<int>(edges_->size()); }

  // The vertices that some edge touches; they are numbered 0..TouchedVertices()-1.
  int TouchedVertices() const { return static_cast<int>(parent_.size()); }

  // The edges of `label` (0..Labels()-1) in their order, between renumbered vertices.
  const std::vector<std::pair<int, int>>& EdgesOf(int label) const { return (*edges_)[label]; }

  // Components of the V vertices with the edges of `labels`; repeats add nothing.
  // Throws std::out_of_range for a label outside 0..Labels()-1. 0 when V <= 0.
  int CountLabels(const std::vector<int>& labels);

  // The same for a row whose entry j is 1 when label j is chosen; other values choose
  // nothing, entries from Labels() on are ignored.
  template <typename Entry>
  LabelSetCount CountRow(const std::vector<Entry>& row) {
    Clear();
    LabelSetCount count;
    const std::size_t columns = row.size() < edges_->size() ? row.size() : edges_->size();
    for (std::size_t j = 0; j < columns; ++j) {
      if (row[j] != 1) continue;
      ++count.labels;
      AddEdges((*edges_)[j]);
    }
    count.components = Components();
    return count;
  }

  // Building a set one label at a time: Clear starts from no label, AddLabel adds one
  // (std::out_of_range outside 0..Labels()-1), Components reads the count so far.
  void Clear();
  void AddLabel(int label);
  int Components() const { return components_ + isolated_; }

  // A set built since a Clear, saved so that Restore can return to it later without
  // adding its labels again: labels that many sets share are then added once.
  struct Saved {
    std::vector<int> parent;  // every vertex pointing at its root
    int components = 0;
  };
  void Save(Saved& into);
  void Restore(const Saved& from);

  // The representative of the component of renumbered vertex `vertex` in the set built
  // since the last Clear.
  int Find(int vertex) { return FindRoot(parent_.data(), vertex); }

 private:
  void AddEdges(const std::vector<std::pair<int, int>>& edges);

  std::shared_ptr<const EdgesByLabel> edges_;
  int isolated_ = 0;  // vertices that no edge touches
  // The union-find array of the touched vertices (see core/union_find.h); clearing is
  // one fill.
  std::vector<int> parent_;
  int components_ = 0;  // among the touched vertices
};

}  // namespace mlst
