// The pieces of a drop, found by searching the parts of the spanning forest that the
// dropped label's tree edges cut apart.
#include "search/incremental.h"

#include <algorithm>

namespace mlst {

int IncrementalEvaluator::ComponentsWithout(int label) {
  if (label < 0 || !inSet_[label]) label = -1;
  if (label != droppedLabel_ || version_ != droppedVersion_) FindPieces(label, false);
  return dropComponents_;
}

void IncrementalEvaluator::FindPieces(int out, bool whole) {
  const EdgeLayout& layout = *layout_;
  ++drop_;
  droppedLabel_ = out;
  droppedVersion_ = whole ? ~0ULL : version_;
  RestoreMerges();
  pieceVertices_.clear();
  pieceStart_.assign(1, 0);
  pieceComponent_.clear();
  joins_.clear();
  crossing_.clear();
  cutChildren_.clear();
  dropComponents_ = components_;
  if (out < 0) return;
  // Only the label's tree edges can split a component.
  for (int edge = layout.labelStart[out]; edge < layout.labelStart[out + 1]; ++edge) {
    const auto& [u, v] = layout.ends[edge];
    if (parentEdge_[u] == edge) cutChildren_.push_back(u);
    if (parentEdge_[v] == edge) cutChildren_.push_back(v);
  }
  std::sort(cutChildren_.begin(), cutChildren_.end(), [this](int a, int b) {
    return component_[a] != component_[b] ? component_[a] < component_[b] : a < b;
  });
  // The parts of each component: below each cut edge, and the rest at the root.
  for (std::size_t i = 0; i < cutChildren_.size();) {
    std::size_t j = i;
    while (j < cutChildren_.size() && component_[cutChildren_[j]] == component_[cutChildren_[i]]) ++j;
    int root = cutChildren_[i];
    int steps = 0;
    for (; parent_[root] >= 0; ++steps) root = parent_[root];
    Walked(steps);
    tops_.assign(cutChildren_.begin() + static_cast<std::ptrdiff_t>(i),
                 cutChildren_.begin() + static_cast<std::ptrdiff_t>(j));
    tops_.push_back(root);
    ExploreParts(out, whole);
    i = j;
  }
}

int IncrementalEvaluator::FindGroup(int part) {
  while (group_[part] != part) {
    group_[part] = group_[group_[part]];
    part = group_[part];
  }
  return part;
}

int IncrementalEvaluator::PartOf(int vertex) {
  int steps = 0;
  for (; visited_[vertex] != drop_; ++steps) vertex = parent_[vertex];
  Walked(steps);
  return visitedBy_[vertex];
}

void IncrementalEvaluator::ExploreParts(int out, bool whole) {
  const EdgeLayout& layout = *layout_;
  const int count = static_cast<int>(tops_.size());
  if (static_cast<int>(queues_.size()) < count) queues_.resize(static_cast<std::size_t>(count));
  searches_.assign(static_cast<std::size_t>(count), Search{});
  group_.resize(static_cast<std::size_t>(count));
  groupRunning_.assign(static_cast<std::size_t>(count), 1);
  running_.clear();
  for (int part = 0; part < count; ++part) {
    const int top = tops_[part];
    visited_[top] = drop_;
    visitedBy_[top] = part;
    queues_[part].assign(1, top);
    searches_[part] = {0, layout.vertexStart[top], layout.vertexStart[top] + setDegree_[top]};
    group_[part] = part;
    running_.push_back(part);
  }
  // Each running search scans one incidence in turn, so that the searches of the small
  // parts close after about as many steps as their parts have incidences. A part grows
  // down its tree edges; a non-tree edge into another part joins the two groups. A group
  // is closed, a piece of its own, once none of its parts is searched any more. The
  // search stops when one group is left open: it and the vertices not reached are the
  // rest of the component. The whole search goes on until one part is left, so that
  // every non-tree edge between parts is seen from a part searched to its end.
  int open = count;
  const auto goOn = [&] { return whole ? running_.size() > 1 : open > 1; };
  while (goOn()) {
    for (std::size_t r = 0; r < running_.size() && goOn();) {
      const int part = running_[r];
      Search& search = searches_[part];
      std::vector<int>& queue = queues_[part];
      if (search.cursor == search.end) {
        if (++search.head == static_cast<int>(queue.size())) {
          running_[r] = running_.back();
          running_.pop_back();
          if (--groupRunning_[FindGroup(part)] == 0) --open;
          continue;
        }
        const int vertex = queue[search.head];
        search.cursor = layout.vertexStart[vertex];
        search.end = search.cursor + setDegree_[vertex];
        ++r;
        continue;
      }
      const int edge = incidence_[search.cursor++];
      ++r;
      if (layout.label[edge] == out) continue;
      const int vertex = queue[search.head];
      const int other = layout.Other(edge, vertex);
      if (parentEdge_[other] == edge) {
        visited_[other] = drop_;
        visitedBy_[other] = part;
        queue.push_back(other);
        continue;
      }
      if (parentEdge_[vertex] == edge) continue;
      const int mine = FindGroup(part);
      const int theirs = FindGroup(PartOf(other));
      if (mine == theirs) continue;
      group_[theirs] = mine;
      groupRunning_[mine] += groupRunning_[theirs];
      --open;
      joins_.push_back({vertex, other, edge});
    }
  }
  // The left-open group keeps the component's number; the others become pieces,
  // numbered above every component.
  const int left = whole ? FindGroup(running_.front()) : -1;
  const int component = component_[tops_[0]];
  const int firstPiece = static_cast<int>(pieceComponent_.size());
  pieceOfGroup_.assign(static_cast<std::size_t>(count), -1);
  for (int part = 0; part < count; ++part) {
    const int group = FindGroup(part);
    if (group == left || (!whole && groupRunning_[group] != 0) || pieceOfGroup_[group] >= 0) continue;
    pieceOfGroup_[group] = static_cast<int>(pieceComponent_.size());
    pieceComponent_.push_back(component);
    pieceStart_.push_back(0);
    ++dropComponents_;
  }
  const int pieces = static_cast<int>(pieceComponent_.size());
  for (int part = 0; part < count; ++part) {
    const int piece = pieceOfGroup_[FindGroup(part)];
    if (piece >= 0) pieceStart_[piece + 1] += static_cast<int>(queues_[part].size());
  }
  for (int piece = firstPiece; piece < pieces; ++piece) pieceStart_[piece + 1] += pieceStart_[piece];
  pieceVertices_.resize(static_cast<std::size_t>(pieceStart_[pieces]));
  pieceFill_.assign(pieceStart_.begin() + firstPiece, pieceStart_.begin() + pieces);
  for (int part = 0; part < count; ++part) {
    const int piece = pieceOfGroup_[FindGroup(part)];
    if (piece < 0) continue;
    for (int vertex : queues_[part]) {
      inPiece_[vertex] = drop_;
      pieceNumber_[vertex] = V_ + piece;
      pieceVertices_[pieceFill_[piece - firstPiece]++] = vertex;
    }
  }
  if (!whole) return;
  // The non-tree edges between parts, each once: seen from a part searched to its end,
  // towards the part left (whose vertices not reached are all its own) or a later part.
  const int rest = running_.front();
  for (int part = 0; part < count; ++part) {
    if (part == rest) continue;
    for (int vertex : queues_[part]) {
      const int begin = layout.vertexStart[vertex];
      for (int i = begin; i < begin + setDegree_[vertex]; ++i) {
        const int edge = incidence_[i];
        if (layout.label[edge] == out || IsTreeEdge(edge)) continue;
        const int other = layout.Other(edge, vertex);
        const int theirs = visited_[other] == drop_ ? visitedBy_[other] : rest;
        if (theirs != part && (theirs == rest || part < theirs)) crossing_.push_back(edge);
      }
    }
  }
}

}  // namespace mlst
