#include "search/incremental.h"

#include <algorithm>

#include "shared/memory.h"

EdgeLayout::EdgeLayout(int vertices, const EdgesByLabel& edgesByLabel)
    : V(vertices > 0 ? vertices : 0), L(static_cast<int>(edgesByLabel.size())) {
  std::size_t count = 0;
  for (const auto& edges : edgesByLabel) {
    for (const auto& [u, v] : edges) count += u != v;
  }
  RequireMemory(count, sizeof(std::pair<int, int>) + sizeof(int));
  labelStart.reserve(static_cast<std::size_t>(L) + 1);
  ends.reserve(count);
  label.reserve(count);
  vertexStart.assign(static_cast<std::size_t>(V) + 1, 0);
  for (int l = 0; l < L; ++l) {
    labelStart.push_back(static_cast<int>(ends.size()));
    for (const auto& [u, v] : edgesByLabel[l]) {
      if (u == v) continue;
      ends.emplace_back(u, v);
      label.push_back(l);
      ++vertexStart[u + 1];
      ++vertexStart[v + 1];
    }
  }
  labelStart.push_back(static_cast<int>(ends.size()));
  for (int vertex = 0; vertex < V; ++vertex) vertexStart[vertex + 1] += vertexStart[vertex];
}

IncrementalEvaluator::IncrementalEvaluator(int V, const EdgesByLabel& edgesByLabel)
    : IncrementalEvaluator(std::make_shared<const EdgeLayout>(V, edgesByLabel)) {}

IncrementalEvaluator::IncrementalEvaluator(std::shared_ptr<const EdgeLayout> shared)
    : layout_(std::move(shared)),
      V_(layout_->V),
      L_(layout_->L),
      inSet_(static_cast<std::size_t>(L_), 0),
      position_(static_cast<std::size_t>(L_), -1),
      trial_(2 * V_),
      labelMark_(static_cast<std::size_t>(L_), 0),
      dropMark_(static_cast<std::size_t>(L_), 0),
      dropMerges_(static_cast<std::size_t>(L_), 0),
      bridges_(static_cast<std::size_t>(L_), 0) {
  const EdgeLayout& layout = *layout_;
  const std::size_t edges = layout.ends.size();
  RequireMemory(edges, 4 * sizeof(int));
  RequireMemory(static_cast<std::size_t>(V_), 20 * sizeof(int));
  incidence_.assign(2 * edges, 0);
  slot_.assign(2 * edges, 0);
  // Every edge starts outside: each vertex's range in the layout's order.
  std::vector<int> next(layout.vertexStart.begin(), layout.vertexStart.end() - 1);
  for (int edge = 0; edge < static_cast<int>(edges); ++edge) {
    const auto& [u, v] = layout.ends[edge];
    slot_[2 * edge] = next[u];
    incidence_[next[u]++] = edge;
    slot_[2 * edge + 1] = next[v];
    incidence_[next[v]++] = edge;
  }
  setDegree_.assign(static_cast<std::size_t>(V_), 0);
  component_.assign(static_cast<std::size_t>(V_), 0);
  componentSize_.assign(static_cast<std::size_t>(V_), 0);
  merges_.assign(static_cast<std::size_t>(L_), 0);
  visited_.assign(static_cast<std::size_t>(V_), 0);
  visitedBy_.assign(static_cast<std::size_t>(V_), 0);
  inPiece_.assign(static_cast<std::size_t>(V_), 0);
  pieceNumber_.assign(static_cast<std::size_t>(V_), 0);
  order_.assign(static_cast<std::size_t>(V_), 0);
  low_.assign(static_cast<std::size_t>(V_), 0);
  next_.assign(static_cast<std::size_t>(V_), 0);
  parentEdge_.assign(static_cast<std::size_t>(V_), 0);
  Assign({});
}

void IncrementalEvaluator::MoveToSet(int edge, bool intoSet) {
  const EdgeLayout& layout = *layout_;
  for (int end = 0; end < 2; ++end) {
    const int vertex = end == 0 ? layout.ends[edge].first : layout.ends[edge].second;
    // The set's part of the range grows or shrinks by one at its boundary: the entry
    // there trades places with this one.
    const int boundary = layout.vertexStart[vertex] + setDegree_[vertex] - (intoSet ? 0 : 1);
    const int here = slot_[2 * edge + end];
    const int other = incidence_[boundary];
    const int otherEnd = layout.ends[other].first == vertex ? 0 : 1;
    std::swap(incidence_[here], incidence_[boundary]);
    slot_[2 * other + otherEnd] = here;
    slot_[2 * edge + end] = boundary;
    setDegree_[vertex] += intoSet ? 1 : -1;
  }
}

void IncrementalEvaluator::Assign(const std::vector<int>& labels) {
  const EdgeLayout& layout = *layout_;
  for (int label : members_) {
    for (int edge = layout.labelStart[label]; edge < layout.labelStart[label + 1]; ++edge) MoveToSet(edge, false);
    inSet_[label] = 0;
    position_[label] = -1;
  }
  members_.clear();
  for (int label : labels) {
    if (inSet_[label]) continue;
    inSet_[label] = 1;
    position_[label] = static_cast<int>(members_.size());
    members_.push_back(label);
    for (int edge = layout.labelStart[label]; edge < layout.labelStart[label + 1]; ++edge) MoveToSet(edge, true);
  }
  // Components by a search from each vertex not reached yet.
  std::fill(component_.begin(), component_.end(), -1);
  components_ = 0;
  for (int root = 0; root < V_; ++root) {
    if (component_[root] >= 0) continue;
    const int number = components_++;
    component_[root] = number;
    stack_.assign(1, root);
    int size = 0;
    while (!stack_.empty()) {
      const int vertex = stack_.back();
      stack_.pop_back();
      ++size;
      const int begin = layout.vertexStart[vertex];
      for (int i = begin; i < begin + setDegree_[vertex]; ++i) {
        const int other = layout.Other(incidence_[i], vertex);
        if (component_[other] < 0) {
          component_[other] = number;
          stack_.push_back(other);
        }
      }
    }
    componentSize_[number] = size;
  }
  freeNumbers_.clear();
  for (int number = V_ - 1; number >= components_; --number) {
    componentSize_[number] = 0;
    freeNumbers_.push_back(number);
  }
  for (int label = 0; label < L_; ++label) {
    if (!inSet_[label]) merges_[label] = CountMerges(label, [this](int vertex) { return component_[vertex]; });
  }
  ++version_;
  bridgesStale_ = true;
}

template <typename Id>
int IncrementalEvaluator::CountMerges(int label, const Id& id) {
  const EdgeLayout& layout = *layout_;
  trial_.StartTrial();
  int merges = 0;
  for (int edge = layout.labelStart[label]; edge < layout.labelStart[label + 1]; ++edge) {
    const int a = id(layout.ends[edge].first);
    const int b = id(layout.ends[edge].second);
    if (a != b && trial_.Merge(a, b)) ++merges;
  }
  return merges;
}

void IncrementalEvaluator::RecountMergesAround(const std::vector<int>& vertices, int extra) {
  const EdgeLayout& layout = *layout_;
  ++mark_;
  auto recount = [&](int label) {
    if (labelMark_[label] == mark_) return;
    labelMark_[label] = mark_;
    merges_[label] = CountMerges(label, [this](int vertex) { return component_[vertex]; });
  };
  if (extra >= 0) recount(extra);
  for (int vertex : vertices) {
    const int begin = layout.vertexStart[vertex] + setDegree_[vertex];
    for (int i = begin; i < layout.vertexStart[vertex + 1]; ++i) recount(layout.label[incidence_[i]]);
  }
}

void IncrementalEvaluator::Insert(int label) {
  if (inSet_[label]) return;
  const EdgeLayout& layout = *layout_;
  inSet_[label] = 1;
  position_[label] = static_cast<int>(members_.size());
  members_.push_back(label);
  for (int edge = layout.labelStart[label]; edge < layout.labelStart[label + 1]; ++edge) MoveToSet(edge, true);
  // Each edge between two components renumbers the smaller one, which is all that
  // changes, so only the outside labels at its vertices are recounted.
  changed_.clear();
  for (int edge = layout.labelStart[label]; edge < layout.labelStart[label + 1]; ++edge) {
    const auto& [u, v] = layout.ends[edge];
    int keep = component_[u];
    int gone = component_[v];
    if (keep == gone) continue;
    int start = v;
    if (componentSize_[keep] < componentSize_[gone]) {
      std::swap(keep, gone);
      start = u;
    }
    component_[start] = keep;
    stack_.assign(1, start);
    changed_.push_back(start);
    while (!stack_.empty()) {
      const int vertex = stack_.back();
      stack_.pop_back();
      const int begin = layout.vertexStart[vertex];
      for (int i = begin; i < begin + setDegree_[vertex]; ++i) {
        const int other = layout.Other(incidence_[i], vertex);
        if (component_[other] == gone) {
          component_[other] = keep;
          stack_.push_back(other);
          changed_.push_back(other);
        }
      }
    }
    componentSize_[keep] += componentSize_[gone];
    componentSize_[gone] = 0;
    freeNumbers_.push_back(gone);
    --components_;
  }
  RecountMergesAround(changed_, -1);
  ++version_;
  bridgesStale_ = true;
}

void IncrementalEvaluator::Erase(int label) {
  if (!inSet_[label]) return;
  const EdgeLayout& layout = *layout_;
  ComponentsWithout(label);
  // The closed pieces take unused numbers; the rest of each split component keeps its.
  for (std::size_t piece = 0; piece + 1 < pieceStart_.size(); ++piece) {
    const int number = freeNumbers_.back();
    freeNumbers_.pop_back();
    const int begin = pieceStart_[piece];
    const int end = pieceStart_[piece + 1];
    for (int i = begin; i < end; ++i) component_[pieceVertices_[i]] = number;
    componentSize_[number] = end - begin;
    componentSize_[pieceComponent_[piece]] -= end - begin;
  }
  components_ = dropComponents_;
  for (int edge = layout.labelStart[label]; edge < layout.labelStart[label + 1]; ++edge) MoveToSet(edge, false);
  inSet_[label] = 0;
  const int index = position_[label];
  members_[index] = members_.back();
  position_[members_[index]] = index;
  members_.pop_back();
  position_[label] = -1;
  RecountMergesAround(pieceVertices_, label);
  ++version_;
  bridgesStale_ = true;
}

int IncrementalEvaluator::ComponentsWithout(int label) {
  if (label < 0 || !inSet_[label]) label = -1;
  if (label != droppedLabel_ || version_ != droppedVersion_) FindPieces(label);
  return dropComponents_;
}

int IncrementalEvaluator::Merges(int label) {
  if (!dropMergesCounted_) {
    // Only the outside labels with an edge at a closed piece merge differently than
    // before the drop: elsewhere the pieces look as the whole component did.
    const EdgeLayout& layout = *layout_;
    const auto pieceOf = [this](int vertex) {
      return inPiece_[vertex] == drop_ ? pieceNumber_[vertex] : component_[vertex];
    };
    for (int vertex : pieceVertices_) {
      const int begin = layout.vertexStart[vertex] + setDegree_[vertex];
      for (int i = begin; i < layout.vertexStart[vertex + 1]; ++i) {
        const int outside = layout.label[incidence_[i]];
        if (dropMark_[outside] == drop_) continue;
        dropMark_[outside] = drop_;
        dropMerges_[outside] = CountMerges(outside, pieceOf);
      }
    }
    dropMergesCounted_ = true;
  }
  return dropMark_[label] == drop_ ? dropMerges_[label] : merges_[label];
}

void IncrementalEvaluator::FindPieces(int out) {
  const EdgeLayout& layout = *layout_;
  ++drop_;
  droppedLabel_ = out;
  droppedVersion_ = version_;
  dropMergesCounted_ = false;
  pieceVertices_.clear();
  pieceStart_.assign(1, 0);
  pieceComponent_.clear();
  dropComponents_ = components_;
  if (out < 0) return;
  // The endpoints of the dropped edges, component by component.
  seeds_.clear();
  for (int edge = layout.labelStart[out]; edge < layout.labelStart[out + 1]; ++edge) {
    seeds_.push_back(layout.ends[edge].first);
    seeds_.push_back(layout.ends[edge].second);
  }
  std::sort(seeds_.begin(), seeds_.end(), [this](int a, int b) {
    return component_[a] != component_[b] ? component_[a] < component_[b] : a < b;
  });
  seeds_.erase(std::unique(seeds_.begin(), seeds_.end()), seeds_.end());
  std::vector<int> group;
  for (std::size_t i = 0; i < seeds_.size();) {
    std::size_t j = i;
    while (j < seeds_.size() && component_[seeds_[j]] == component_[seeds_[i]]) ++j;
    if (j - i > 1) {
      group.assign(seeds_.begin() + static_cast<std::ptrdiff_t>(i), seeds_.begin() + static_cast<std::ptrdiff_t>(j));
      SplitComponent(out, group);
    }
    i = j;
  }
}

int IncrementalEvaluator::FindSearch(int search) {
  while (searchGroup_[search] != search) {
    searchGroup_[search] = searchGroup_[searchGroup_[search]];
    search = searchGroup_[search];
  }
  return search;
}

void IncrementalEvaluator::SplitComponent(int out, const std::vector<int>& seeds) {
  const EdgeLayout& layout = *layout_;
  const int count = static_cast<int>(seeds.size());
  if (static_cast<int>(queues_.size()) < count) queues_.resize(static_cast<std::size_t>(count));
  searches_.assign(static_cast<std::size_t>(count), Search{});
  searchGroup_.resize(static_cast<std::size_t>(count));
  groupRunning_.assign(static_cast<std::size_t>(count), 1);
  running_.clear();
  for (int s = 0; s < count; ++s) {
    const int seed = seeds[s];
    visited_[seed] = drop_;
    visitedBy_[seed] = s;
    queues_[s].assign(1, seed);
    searches_[s] = {0, layout.vertexStart[seed], layout.vertexStart[seed] + setDegree_[seed]};
    searchGroup_[s] = s;
    running_.push_back(s);
  }
  // Each running search scans one incidence in turn, so that the searches of the small
  // pieces close after about as many steps as their pieces have incidences. A group is
  // the searches that have met; it is closed, a piece of its own, once none of them
  // runs. The component is done when one group is left open: it and the vertices not
  // reached are the rest of the component.
  int open = count;
  while (open > 1) {
    for (std::size_t r = 0; r < running_.size() && open > 1;) {
      const int s = running_[r];
      Search& search = searches_[s];
      std::vector<int>& queue = queues_[s];
      if (search.cursor == search.end) {
        if (++search.head == static_cast<int>(queue.size())) {
          running_[r] = running_.back();
          running_.pop_back();
          if (--groupRunning_[FindSearch(s)] == 0) --open;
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
      const int other = layout.Other(edge, queue[search.head]);
      if (visited_[other] != drop_) {
        visited_[other] = drop_;
        visitedBy_[other] = s;
        queue.push_back(other);
        continue;
      }
      const int mine = FindSearch(s);
      const int theirs = FindSearch(visitedBy_[other]);
      if (mine == theirs) continue;
      searchGroup_[theirs] = mine;
      groupRunning_[mine] += groupRunning_[theirs];
      --open;
    }
  }
  // The closed groups' vertices become pieces, numbered above every component.
  const int component = component_[seeds[0]];
  const int first = static_cast<int>(pieceComponent_.size());
  pieceOfGroup_.assign(static_cast<std::size_t>(count), -1);
  for (int s = 0; s < count; ++s) {
    const int group = FindSearch(s);
    if (groupRunning_[group] != 0 || pieceOfGroup_[group] >= 0) continue;
    pieceOfGroup_[group] = static_cast<int>(pieceComponent_.size());
    pieceComponent_.push_back(component);
    pieceStart_.push_back(0);
    ++dropComponents_;
  }
  // Counted, then placed piece by piece.
  const int pieces = static_cast<int>(pieceComponent_.size());
  for (int s = 0; s < count; ++s) {
    const int piece = pieceOfGroup_[FindSearch(s)];
    if (piece >= 0) pieceStart_[piece + 1] += static_cast<int>(queues_[s].size());
  }
  for (int piece = first; piece < pieces; ++piece) pieceStart_[piece + 1] += pieceStart_[piece];
  pieceVertices_.resize(static_cast<std::size_t>(pieceStart_[pieces]));
  pieceFill_.assign(pieceStart_.begin() + first, pieceStart_.begin() + pieces);
  for (int s = 0; s < count; ++s) {
    const int piece = pieceOfGroup_[FindSearch(s)];
    if (piece < 0) continue;
    for (int vertex : queues_[s]) {
      inPiece_[vertex] = drop_;
      pieceNumber_[vertex] = V_ + piece;
      pieceVertices_[pieceFill_[piece - first]++] = vertex;
    }
  }
}

int IncrementalEvaluator::Bridges(int label) {
  if (bridgesStale_) CountBridges();
  return bridges_[label];
}

void IncrementalEvaluator::CountBridges() {
  const EdgeLayout& layout = *layout_;
  for (int label : members_) bridges_[label] = 0;
  std::fill(order_.begin(), order_.end(), 0);
  int time = 0;
  // Depth-first search without recursion. The edge to the parent is skipped by its id,
  // not by its endpoint, so that a parallel edge counts as a second way back.
  for (int root = 0; root < V_; ++root) {
    if (order_[root] != 0 || setDegree_[root] == 0) continue;
    order_[root] = low_[root] = ++time;
    parentEdge_[root] = -1;
    next_[root] = layout.vertexStart[root];
    stack_.assign(1, root);
    while (!stack_.empty()) {
      const int vertex = stack_.back();
      if (next_[vertex] < layout.vertexStart[vertex] + setDegree_[vertex]) {
        const int edge = incidence_[next_[vertex]++];
        if (edge == parentEdge_[vertex]) continue;
        const int other = layout.Other(edge, vertex);
        if (order_[other] == 0) {
          order_[other] = low_[other] = ++time;
          parentEdge_[other] = edge;
          next_[other] = layout.vertexStart[other];
          stack_.push_back(other);
        } else {
          low_[vertex] = std::min(low_[vertex], order_[other]);
        }
        continue;
      }
      stack_.pop_back();
      if (stack_.empty()) break;
      const int parent = stack_.back();
      low_[parent] = std::min(low_[parent], low_[vertex]);
      if (low_[vertex] > order_[parent]) ++bridges_[layout.label[parentEdge_[vertex]]];
    }
  }
  bridgesStale_ = false;
}
