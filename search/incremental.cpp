/*
 * Keeps a label set's graph up to date: each vertex's incidences with the set edges first, the
 * components, a spanning forest with covers, and the bridge and merge counts per label. Assign
 * rebuilds components and forest breadth-first, while Insert and Erase patch them and rebuild only
 * when a walk up the forest grew too long. Erase applies the cuts, joins, crossing edges and
 * pieces that FindPieces leaves in the members, so that call comes before any change. Covers and
 * merges wait behind stale flags until asked for, and merges_ may hold a drop's counts until
 * RestoreMerges puts the set's own back.
 */
#include "search/incremental.h"

#include <algorithm>

#include "core/memory.h"

namespace mlst {

// A negative vertex count becomes 0. The ends of every edge that is no loop must lie in 0 .. V -
// 1, as they index vertexStart unchecked.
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
      // Degrees are counted one place to the right, so that the running sum below turns
      // vertexStart[v] into the number of incidences before v. Degrees 2, 1, 3 are stored as 0, 2,
      // 1, 3 and become 0, 2, 3, 6.
      ++vertexStart[u + 1];
      ++vertexStart[v + 1];
    }
  }
  // The closing entry bounds the last label, so labelStart[l + 1] exists for every label.
  labelStart.push_back(static_cast<int>(ends.size()));
  for (int vertex = 0; vertex < V; ++vertex) vertexStart[vertex + 1] += vertexStart[vertex];
}

IncrementalEvaluator::IncrementalEvaluator(int V, const EdgesByLabel& edgesByLabel)
    : IncrementalEvaluator(std::make_shared<const EdgeLayout>(V, edgesByLabel)) {}

// The initialisers read V_ and L_, which works because the class declares layout_, V_ and L_
// before the vectors. trial_ needs 2 * V_ ids: component numbers below V_ and piece numbers from
// V_ up.
IncrementalEvaluator::IncrementalEvaluator(std::shared_ptr<const EdgeLayout> shared)
    : layout_(std::move(shared)),
      V_(layout_->V),
      L_(layout_->L),
      inSet_(static_cast<std::size_t>(L_), 0),
      position_(static_cast<std::size_t>(L_), -1),
      bridges_(static_cast<std::size_t>(L_), 0),
      merges_(static_cast<std::size_t>(L_), 0),
      trial_(2 * V_),
      labelMark_(static_cast<std::size_t>(L_), 0) {
  const EdgeLayout& layout = *layout_;
  const std::size_t edges = layout.ends.size();
  RequireMemory(edges, 4 * sizeof(int));
  RequireMemory(static_cast<std::size_t>(V_), 24 * sizeof(int));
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
  const auto perVertex = static_cast<std::size_t>(V_);
  setDegree_.assign(perVertex, 0);
  component_.assign(perVertex, 0);
  componentSize_.assign(perVertex, 0);
  parent_.assign(perVertex, -1);
  parentEdge_.assign(perVertex, -1);
  cover_.assign(perVertex, 0);
  walkMark_.assign(perVertex, 0);
  visited_.assign(perVertex, 0);
  visitedBy_.assign(perVertex, 0);
  inPiece_.assign(perVertex, 0);
  pieceNumber_.assign(perVertex, 0);
  // With every set degree at 0 this gives V_ components of one vertex each and a forest without
  // edges.
  CountFromScratch();
}

// The edge must be on the other side when this is called, or the boundary moves for nothing. For a
// range that starts at 10 with 3 set edges, an entering edge trades with slot 13, the first
// outside one, and a leaving edge with slot 12, the last set one.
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
    // When the edge already sits at the boundary, other is the edge itself and here equals
    // boundary, so both writes store the same slot.
    slot_[2 * other + otherEnd] = here;
    slot_[2 * edge + end] = boundary;
    setDegree_[vertex] += intoSet ? 1 : -1;
  }
}

void IncrementalEvaluator::Assign(const std::vector<int>& labels) {
  const EdgeLayout& layout = *layout_;
  RestoreMerges();
  // Only the labels that change side move their edges; when they are many, every
  // vertex's range is arranged again in one pass instead.
  ++mark_;
  // The raised mark_ voids all older stamps, so labelMark_ is never cleared. Members without the
  // new stamp are the ones that leave.
  for (int label : labels) labelMark_[label] = mark_;
  long long moving = 0;
  int changing = 0;  // labels, some perhaps without edges
  for (int label : members_) {
    if (labelMark_[label] == mark_) continue;
    moving += layout.labelStart[label + 1] - layout.labelStart[label];
    ++changing;
  }
  for (int label : labels) {
    if (inSet_[label]) continue;
    // A repeated label is counted twice, which can only tip the choice towards arranging; both
    // ways lead to the same set.
    moving += layout.labelStart[label + 1] - layout.labelStart[label];
    ++changing;
  }
  // Above a quarter of the edges the single pass takes over: with 1000 edges, from 251 moving
  // ones.
  const bool arrange = 4 * moving > layout.Edges();
  for (int label : members_) {
    // Cleared for the labels that stay as well, because the loop below numbers all members anew
    // and recognises repeats by a position already given.
    position_[label] = -1;
    if (labelMark_[label] == mark_) continue;
    if (!arrange) {
      for (int edge = layout.labelStart[label]; edge < layout.labelStart[label + 1]; ++edge) MoveToSet(edge, false);
    }
    inSet_[label] = 0;
  }
  members_.clear();
  for (int label : labels) {
    if (position_[label] >= 0) continue;  // a repeat
    position_[label] = static_cast<int>(members_.size());
    members_.push_back(label);
    if (inSet_[label]) continue;
    inSet_[label] = 1;
    if (!arrange) {
      for (int edge = layout.labelStart[label]; edge < layout.labelStart[label + 1]; ++edge) MoveToSet(edge, true);
    }
  }
  if (changing == 0) return;  // the same set in another order: every count holds
  if (arrange) {
    for (int vertex = 0; vertex < V_; ++vertex) {
      const int begin = layout.vertexStart[vertex];
      const int end = layout.vertexStart[vertex + 1];
      int boundary = begin;
      for (int i = begin; i < end; ++i) {
        // Entries before boundary are set edges and those from boundary to i - 1 are outside ones,
        // so each swap extends the set part by one.
        if (inSet_[layout.label[incidence_[i]]]) std::swap(incidence_[i], incidence_[boundary++]);
      }
      setDegree_[vertex] = boundary - begin;
      // Slots are written after the partition, since a later swap can still move an entry.
      for (int i = begin; i < end; ++i) {
        const int edge = incidence_[i];
        slot_[2 * edge + (layout.ends[edge].first == vertex ? 0 : 1)] = i;
      }
    }
  }
  CountFromScratch();
  // Counted when first asked: the reductions that assign a set ask for none.
  mergesStale_ = true;
  // With -1 no label is left out, so Merges answers for the set itself until the next drop is
  // asked for.
  FindPieces(-1, false);
}

void IncrementalEvaluator::CountFromScratch() {
  const EdgeLayout& layout = *layout_;
  // Components and a breadth-first forest, whose paths are short.
  std::fill(component_.begin(), component_.end(), -1);
  components_ = 0;
  int depth = 0;
  for (int root = 0; root < V_; ++root) {
    if (component_[root] >= 0) continue;
    const int number = components_++;
    component_[root] = number;
    parent_[root] = parentEdge_[root] = -1;
    queue_.assign(1, root);
    // levelEnd is the queue index at which the next level starts; when head gets there, everything
    // queued so far closes that level. A path of three vertices searched from one end gives depth
    // 2, and so a walkLimit_ of 20.
    std::size_t levelEnd = 1;
    int level = 0;
    for (std::size_t head = 0; head < queue_.size(); ++head) {
      if (head == levelEnd) {
        ++level;
        levelEnd = queue_.size();
      }
      const int vertex = queue_[head];
      const int begin = layout.vertexStart[vertex];
      for (int i = begin; i < begin + setDegree_[vertex]; ++i) {
        const int edge = incidence_[i];
        const int other = layout.Other(edge, vertex);
        if (component_[other] >= 0) continue;
        component_[other] = number;
        parent_[other] = vertex;
        parentEdge_[other] = edge;
        queue_.push_back(other);
      }
    }
    depth = std::max(depth, level);
    componentSize_[number] = static_cast<int>(queue_.size());
  }
  freeNumbers_.clear();
  // The components and the free numbers together make V_, so Erase finds a number for each piece
  // it splits off. Pushing from the top down makes the lowest free number the first to be taken.
  for (int number = V_ - 1; number >= components_; --number) {
    componentSize_[number] = 0;
    freeNumbers_.push_back(number);
  }
  walkLimit_ = 2 * depth + 16;
  rebuild_ = false;
  coversStale_ = true;
  ++version_;
}

// The stale flag is cleared before the walks, because CoverPath does nothing while it is up. In a
// triangle of set edges two are tree edges and start as bridges; the third covers both, so no
// bridge is left.
void IncrementalEvaluator::CountCovers() {
  const EdgeLayout& layout = *layout_;
  // Every tree edge a bridge until the non-tree edges cover their paths.
  coversStale_ = false;
  std::fill(cover_.begin(), cover_.end(), 0);
  std::fill(bridges_.begin(), bridges_.end(), 0);
  for (int vertex = 0; vertex < V_; ++vertex) {
    if (parentEdge_[vertex] >= 0) ++bridges_[layout.label[parentEdge_[vertex]]];
  }
  // CoverPath reports its length to Walked. No walk reaches V_ + 1 steps, so counting covers never
  // asks for a rebuild.
  const int limit = walkLimit_;
  walkLimit_ = V_ + 1;
  for (int label : members_) {
    for (int edge = layout.labelStart[label]; edge < layout.labelStart[label + 1]; ++edge) {
      if (!IsTreeEdge(edge)) CoverPath(layout.ends[edge].first, layout.ends[edge].second, 1);
    }
  }
  walkLimit_ = limit;
}

// ---------------------------------------------------------------------------------------
// The forest

void IncrementalEvaluator::ChangeCover(int vertex, int delta) {
  const int before = cover_[vertex];
  cover_[vertex] += delta;
  const int label = layout_->label[parentEdge_[vertex]];
  // The vertex stands for the edge to its parent, so it must not be a root. Only a step from or to
  // zero changes the count: cover 0 to 1 takes a bridge away, 1 to 0 gives one back, 1 to 2 does
  // neither.
  if (before == 0) --bridges_[label];
  if (cover_[vertex] == 0) ++bridges_[label];
}

void IncrementalEvaluator::CoverPath(int a, int b, int delta) {
  if (coversStale_) return;
  // Up from both ends in turn, marking the way, until one meets the other's way: there
  // is the lowest common ancestor.
  const int from[2] = {a, b};
  // Two fresh stamps per call, one for each end, void the marks of earlier walks without clearing
  // them.
  const std::uint64_t mark[2] = {walk_ + 1, walk_ + 2};
  walk_ += 2;
  int at[2] = {a, b};
  walkMark_[a] = mark[0];
  walkMark_[b] = mark[1];
  int meet = -1;
  int steps = 0;
  while (meet < 0) {
    bool moved = false;
    for (int end = 0; end < 2 && meet < 0; ++end) {
      // An end that has reached the root waits there while the other, which may have started
      // deeper, goes on.
      if (parent_[at[end]] < 0) continue;
      at[end] = parent_[at[end]];
      moved = true;
      if (walkMark_[at[end]] == mark[1 - end]) {
        meet = at[end];
      } else {
        walkMark_[at[end]] = mark[end];
      }
    }
    if (!moved) return;  // not in one tree: no path
    ++steps;
  }
  // Both loops stop short of meet, whose own parent edge lies above the path. If one end is an
  // ancestor of the other, its loop does nothing.
  for (int end = 0; end < 2; ++end) {
    for (int x = from[end]; x != meet; x = parent_[x]) ChangeCover(x, delta);
  }
  Walked(steps);
}

void IncrementalEvaluator::Reroot(int vertex) {
  // The path up to the root turns round: each edge moves, with its cover, to the vertex
  // that was its upper end.
  int previous = -1;
  int previousEdge = -1;
  int previousCover = 0;
  int steps = 0;
  // Take c below b below the root a, with covers 5 on c-b and 0 on b-a. Afterwards c is the root,
  // b hangs from c with cover 5 and a hangs from b with cover 0. Each edge keeps its cover, so
  // bridges_ stays as it is.
  for (int x = vertex; x >= 0; ++steps) {
    const int up = parent_[x];
    const int upEdge = parentEdge_[x];
    const int upCover = cover_[x];
    parent_[x] = previous;
    parentEdge_[x] = previousEdge;
    cover_[x] = previousCover;
    previous = x;
    previousEdge = upEdge;
    previousCover = upCover;
    x = up;
  }
  Walked(steps);
}

// The child must be a root, or its old parent edge would be lost while still counted. A new tree
// edge starts uncovered and so counts as a bridge until CoverPath runs over it.
void IncrementalEvaluator::Link(int child, int parent, int edge) {
  parent_[child] = parent;
  parentEdge_[child] = edge;
  cover_[child] = 0;
  if (!coversStale_) ++bridges_[layout_->label[edge]];
}

void IncrementalEvaluator::Cut(int child) {
  // This has to read parentEdge_ before the next line clears it.
  if (!coversStale_ && cover_[child] == 0) --bridges_[layout_->label[parentEdge_[child]]];
  parent_[child] = parentEdge_[child] = -1;
  cover_[child] = 0;
}

// ---------------------------------------------------------------------------------------
// Merges

template <typename Id>
int IncrementalEvaluator::CountMerges(int label, const Id& id) {
  const EdgeLayout& layout = *layout_;
  // Only edges that join two groups still apart count, so k components that end up together give k
  // - 1. Edges between components 1-2, 2-3 and 1-3 give 2, as the third finds its ends already
  // joined.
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
  // Stale merges are all counted by PrepareMerges at the next query, so work here would be wasted.
  if (mergesStale_) return;
  const EdgeLayout& layout = *layout_;
  ++mark_;
  auto recount = [&](int label) {
    // A label with several edges at these vertices is recounted once.
    if (labelMark_[label] == mark_) return;
    labelMark_[label] = mark_;
    merges_[label] = CountMerges(label, [this](int vertex) { return component_[vertex]; });
  };
  // A label that has just left the set still holds kNotOutside and may have no edge at the given
  // vertices, so it is named apart.
  if (extra >= 0) recount(extra);
  for (int vertex : vertices) {
    // The outside edges follow the set edges, so MoveToSet must have run for the changed label
    // before this.
    const int begin = layout.vertexStart[vertex] + setDegree_[vertex];
    for (int i = begin; i < layout.vertexStart[vertex + 1]; ++i) recount(layout.label[incidence_[i]]);
  }
}

void IncrementalEvaluator::PrepareMerges() {
  if (mergesStale_) {
    for (int label = 0; label < L_; ++label) {
      merges_[label] =
          inSet_[label] ? kNotOutside : CountMerges(label, [this](int vertex) { return component_[vertex]; });
    }
    mergesStale_ = false;
  }
  // Only the outside labels with an edge at a small piece merge differently than
  // before the drop: elsewhere the pieces look as the whole component did.
  const EdgeLayout& layout = *layout_;
  const auto pieceOf = [this](int vertex) {
    // Piece numbers start at V_ and cannot meet a component number. With V_ = 10, the first small
    // piece split from component 3 answers 10 and the rest still 3, so an outside edge between
    // them counts as a merge.
    return inPiece_[vertex] == drop_ ? pieceNumber_[vertex] : component_[vertex];
  };
  ++mark_;
  for (int vertex : pieceVertices_) {
    const int begin = layout.vertexStart[vertex] + setDegree_[vertex];
    for (int i = begin; i < layout.vertexStart[vertex + 1]; ++i) {
      const int outside = layout.label[incidence_[i]];
      if (labelMark_[outside] == mark_) continue;
      labelMark_[outside] = mark_;
      // The stamp also guards this saving: a second visit would store the drop's count as if it
      // were the set's own.
      mergesSaved_.emplace_back(outside, merges_[outside]);
      merges_[outside] = CountMerges(outside, pieceOf);
    }
  }
  mergesReady_ = true;
}

// No label is saved twice, so the order of restoring does not matter. With nothing saved, this
// only makes the next query go through PrepareMerges.
void IncrementalEvaluator::RestoreMerges() {
  for (const auto& [label, merges] : mergesSaved_) merges_[label] = merges;
  mergesSaved_.clear();
  mergesReady_ = false;
}

// ---------------------------------------------------------------------------------------
// Moves

void IncrementalEvaluator::Insert(int label) {
  if (inSet_[label]) return;
  const EdgeLayout& layout = *layout_;
  // First of all, as a restore after the recount would write old counts over new ones.
  RestoreMerges();
  inSet_[label] = 1;
  merges_[label] = kNotOutside;
  position_[label] = static_cast<int>(members_.size());
  members_.push_back(label);
  for (int edge = layout.labelStart[label]; edge < layout.labelStart[label + 1]; ++edge) MoveToSet(edge, true);
  // An edge between two components renumbers the smaller one, which is all that
  // changes, so only the outside labels at its vertices are recounted; its tree hangs
  // from the edge. An edge inside a component covers its path.
  changed_.clear();
  for (int edge = layout.labelStart[label]; edge < layout.labelStart[label + 1]; ++edge) {
    const auto& [u, v] = layout.ends[edge];
    int keep = component_[u];
    int gone = component_[v];
    // Components are read afresh for each edge, since earlier edges of the label may have joined
    // them. Of two parallel edges between separate components, the first is linked and the second
    // lands here and covers it, so neither is a bridge.
    if (keep == gone) {
      CoverPath(u, v, 1);
      continue;
    }
    int start = v;
    // With sizes 2 and 5 the side of u is renumbered, with 5 and 2 that of v, and on a tie that of
    // v.
    if (componentSize_[keep] < componentSize_[gone]) {
      std::swap(keep, gone);
      start = u;
    }
    component_[start] = keep;
    queue_.assign(1, start);
    changed_.push_back(start);
    while (!queue_.empty()) {
      const int vertex = queue_.back();
      queue_.pop_back();
      const int begin = layout.vertexStart[vertex];
      for (int i = begin; i < begin + setDegree_[vertex]; ++i) {
        const int other = layout.Other(incidence_[i], vertex);
        // All edges of the label are already among the set edges, so some lead to components not
        // joined yet; the test on gone passes these by.
        if (component_[other] == gone) {
          component_[other] = keep;
          queue_.push_back(other);
          changed_.push_back(other);
        }
      }
    }
    componentSize_[keep] += componentSize_[gone];
    componentSize_[gone] = 0;
    freeNumbers_.push_back(gone);
    --components_;
    // Link needs a root, and start may lie anywhere in its tree.
    Reroot(start);
    Link(start, layout.Other(edge, start), edge);
  }
  RecountMergesAround(changed_, -1);
  ++version_;
  // The rebuild waits until the last edge is in, so that one pass serves the whole move. It may
  // renumber the components without harm to the merges just counted, which depend only on which
  // vertices lie together.
  if (rebuild_) CountFromScratch();
  FindPieces(-1, false);
}

void IncrementalEvaluator::Erase(int label) {
  if (!inSet_[label]) return;
  const EdgeLayout& layout = *layout_;
  // Runs while the label is still in the set, since the parts are found on the old forest. The
  // rest of the method carries out what it found.
  FindPieces(label, true);
  // The covers of the old forest: the dropped label's non-tree edges and the non-tree
  // edges between parts, whose paths ran over a cut edge, leave them.
  const int first = layout.labelStart[label];
  const int last = layout.labelStart[label + 1];
  for (int edge = first; edge < last; ++edge) {
    // No edge has been cut yet, so the tree test and the path both still refer to the old forest.
    if (!IsTreeEdge(edge)) CoverPath(layout.ends[edge].first, layout.ends[edge].second, -1);
  }
  // Before the cuts, because CoverPath finds no path between separate trees and would leave the
  // cover behind. Take a cycle of five edges and drop a label that owns one tree edge of it: the
  // non-tree edge takes its cover off the four tree edges, the cut removes one bridge, and linking
  // the non-tree edge adds one, which leaves four bridges.
  for (int edge : crossing_) CoverPath(layout.ends[edge].first, layout.ends[edge].second, -1);
  // The new forest: the cut edges out, the joining edges in, and the other edges
  // between parts cover their new paths.
  for (int child : cutChildren_) Cut(child);
  // Rerooting turns the child's whole tree, including parts joined to it earlier, so that it can
  // hang from the new edge.
  for (const Join& join : joins_) {
    Reroot(join.child);
    Link(join.child, join.parent, join.edge);
  }
  for (int edge : crossing_) {
    // The joining edges are in crossing_ too, but are tree edges by now and cover nothing.
    if (!IsTreeEdge(edge)) CoverPath(layout.ends[edge].first, layout.ends[edge].second, 1);
  }
  // The small pieces take unused numbers; the rest of each split component keeps its.
  for (std::size_t piece = 0; piece + 1 < pieceStart_.size(); ++piece) {
    const int number = freeNumbers_.back();
    freeNumbers_.pop_back();
    const int begin = pieceStart_[piece];
    const int end = pieceStart_[piece + 1];
    for (int i = begin; i < end; ++i) component_[pieceVertices_[i]] = number;
    componentSize_[number] = end - begin;
    // A component of 10 vertices that loses pieces of 2 and 1 keeps its number with size 7.
    componentSize_[pieceComponent_[piece]] -= end - begin;
  }
  components_ = dropComponents_;
  for (int edge = first; edge < last; ++edge) MoveToSet(edge, false);
  inSet_[label] = 0;
  const int index = position_[label];
  // The last member fills the gap. If the label is itself the last, its position is written back
  // here and then set to -1 below.
  members_[index] = members_.back();
  position_[members_[index]] = index;
  members_.pop_back();
  position_[label] = -1;
  // After the renumbering and the moves of the edges, as the recount reads both. The label itself
  // is passed along because it is now outside and needs a count.
  RecountMergesAround(pieceVertices_, label);
  ++version_;
  if (rebuild_) CountFromScratch();
  FindPieces(-1, false);
}

}  // namespace mlst
