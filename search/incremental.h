// The move evaluation of the local search kept up to date between moves instead of
// recounted: the graph of the current label set, its components, how many components
// each outside label would merge, and the bridges of each label of the set.
//
// A drop splits only the components that the dropped label's edges lie in, and on the
// plateaus of a large instance the pieces besides the largest are a few vertices, so a
// drop is worked out at about the cost of its small pieces. Every outside label that
// merges the pieces differently than it merged the whole component touches a small
// piece, so the repair recounts only the outside labels whose edges touch the small
// pieces; the others keep their merge count.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/instance.h"
#include "core/union_find.h"

namespace mlst {

// The edges of an instance as the incremental evaluator reads them, built once per run
// and shared by the walks: loops left out (they join nothing and are never bridges),
// the edges of each label numbered in a row, and each vertex's edges in one range.
struct EdgeLayout {
  EdgeLayout(int V, const EdgesByLabel& edgesByLabel);

  int V = 0;
  int L = 0;
  std::vector<int> labelStart;              // the edges of label l: labelStart[l] .. labelStart[l + 1] - 1
  std::vector<std::pair<int, int>> ends;    // per edge
  std::vector<int> label;                   // per edge
  std::vector<int> vertexStart;             // the incidences of v: vertexStart[v] .. vertexStart[v + 1] - 1

  int Edges() const { return static_cast<int>(ends.size()); }
  // The end of `edge` that is not `vertex` (the edge has no loop).
  int Other(int edge, int vertex) const { return ends[edge].first ^ ends[edge].second ^ vertex; }
};

// The set's graph, its components, the merges of every outside label and the bridges of
// every label of the set, kept up to date as labels enter and leave.
//
// A spanning forest of the set's graph carries the rest. Each tree edge has a cover: the
// non-tree edges whose path in the forest runs over it; a bridge is a tree edge that
// nothing covers. A drop cuts only the dropped label's tree edges, so the forest falls
// into parts; searches of the parts, side by side, join two parts as soon as one finds
// a non-tree edge into the other (the other's part is found by walking up the forest),
// and stop once all groups of parts but one are closed: the closed ones are the small
// pieces. A drop whose edges are all non-tree edges splits nothing and costs nothing.
class IncrementalEvaluator {
 public:
  explicit IncrementalEvaluator(std::shared_ptr<const EdgeLayout> shared);
  IncrementalEvaluator(int V, const EdgesByLabel& edgesByLabel);

  // The set becomes `labels` (repeats add nothing), and is counted again from scratch
  // unless no label changes side.
  void Assign(const std::vector<int>& labels);
  // A label enters or leaves the set; nothing happens when it is already in or out.
  void Insert(int label);
  void Erase(int label);

  bool Contains(int label) const { return inSet_[label] != 0; }
  const std::vector<int>& Members() const { return members_; }
  // Components of the V vertices with the set's edges.
  int Components() const { return components_; }

  // The components of the set with `label` left out (-1 leaves out none); the set stays
  // as it is. Merges then answers for this drop.
  int ComponentsWithout(int label);
  // The number of components of the last ComponentsWithout that the edges of the
  // outside label `label` join together (after a change of the set: of the set).
  int Merges(int label) { return MergesByLabel()[label]; }
  // Merges for every label at once, kNotOutside for the labels of the set, so that a
  // scan for the largest count needs no test of membership.
  static constexpr int kNotOutside = -2;
  const std::vector<int>& MergesByLabel() {
    if (!mergesReady_) PrepareMerges();
    return merges_;
  }

  // The edges of `label`, a label of the set, whose removal alone splits a component.
  int Bridges(int label) {
    if (coversStale_) CountCovers();
    return bridges_[label];
  }

 private:
  // Components and forest from scratch (the merges do not depend on the components'
  // numbers); the covers are counted when first asked.
  void CountFromScratch();
  void CountCovers();
  // The pieces of a drop: `whole` explores every part but one of each split component,
  // which the drop itself needs (to find the non-tree edges between parts); otherwise
  // the searches stop once one group is open.
  void FindPieces(int out, bool whole);
  void ExploreParts(int out, bool whole);
  int FindGroup(int part);
  // The part of `vertex` while the parts are searched: up the forest to a vertex reached.
  int PartOf(int vertex);
  // The number of components, numbered by `id(vertex)`, that the edges of `label` join.
  template <typename Id>
  int CountMerges(int label, const Id& id);
  // Recounts the merges of every outside label with an edge at one of `vertices`, and
  // of `extra` (-1 for none).
  void RecountMergesAround(const std::vector<int>& vertices, int extra);
  // The merges after the last drop, written over the set's own until the next change
  // or drop, which put them back.
  void PrepareMerges();
  void RestoreMerges();
  void MoveToSet(int edge, bool intoSet);

  // The forest.
  bool IsTreeEdge(int edge) const {
    const auto& [u, v] = layout_->ends[edge];
    return parentEdge_[u] == edge || parentEdge_[v] == edge;
  }
  void ChangeCover(int vertex, int delta);
  // Adds `delta` to the cover of every tree edge on the path between a and b.
  void CoverPath(int a, int b, int delta);
  // Makes `vertex` the root of its tree.
  void Reroot(int vertex);
  void Link(int child, int parent, int edge);
  void Cut(int child);
  void Walked(int steps) {
    if (steps > walkLimit_) rebuild_ = true;
  }

  std::shared_ptr<const EdgeLayout> layout_;
  int V_ = 0;
  int L_ = 0;

  std::vector<char> inSet_;     // per label
  std::vector<int> members_;    // the set's labels, in no particular order
  std::vector<int> position_;   // index in members_, -1 outside

  // Each vertex's range of the layout, its set edges first: incidence_ holds edge ids,
  // setDegree_ how many of the vertex's range are set edges, slot_ where each end of
  // each edge is (2 * edge for the first end, 2 * edge + 1 for the second).
  std::vector<int> incidence_;
  std::vector<int> setDegree_;
  std::vector<int> slot_;

  // Components: a number per vertex, the size per number, the unused numbers.
  std::vector<int> component_;
  std::vector<int> componentSize_;
  std::vector<int> freeNumbers_;
  int components_ = 0;

  // The spanning forest: per vertex its parent (-1 at a root), the edge to it and that
  // edge's cover; per label its tree edges that nothing covers.
  std::vector<int> parent_;
  std::vector<int> parentEdge_;
  std::vector<int> cover_;
  std::vector<int> bridges_;
  bool coversStale_ = true;  // until the first Bridges after a count from scratch
  std::vector<std::uint64_t> walkMark_;  // per vertex, for the paths of CoverPath
  std::uint64_t walk_ = 0;
  // A walk up the forest longer than this has it built again from scratch (after the
  // move), so that walks stay about as long as after a breadth-first build.
  int walkLimit_ = 0;
  bool rebuild_ = false;

  // The merges of each outside label among the set's components (stale after a new set
  // until the first Merges), with those after the last drop written over them.
  std::vector<int> merges_;
  bool mergesStale_ = true;
  bool mergesReady_ = false;
  std::vector<std::pair<int, int>> mergesSaved_;  // label, merges before the drop
  TrialUnionFind trial_;  // over the component numbers and the pieces' numbers above V
  std::vector<std::uint64_t> labelMark_;
  std::uint64_t mark_ = 0;

  // The last drop: which label, for which state of the set, its count and its pieces.
  std::uint64_t version_ = 0;
  int droppedLabel_ = -1;
  std::uint64_t droppedVersion_ = ~0ULL;
  int dropComponents_ = 0;
  std::uint64_t drop_ = 0;                // stamps of the drop's searches
  std::vector<std::uint64_t> visited_;    // per vertex: drop_ when a search reached it
  std::vector<int> visitedBy_;            // per vertex: that search's part
  std::vector<std::uint64_t> inPiece_;    // per vertex: drop_ when in a small piece
  std::vector<int> pieceNumber_;          // per vertex in a small piece: V + its piece
  std::vector<int> pieceVertices_;        // the small pieces' vertices, piece by piece
  std::vector<int> pieceStart_;           // where each piece starts in pieceVertices_
  std::vector<int> pieceComponent_;       // the component each piece comes from

  // The parts of one split component, each searched from its top (a cut edge's lower
  // end, or the tree's root) down its tree edges.
  struct Search {
    int head = 0;    // index in its queue of the vertex being scanned
    int cursor = 0;  // the next incidence of that vertex
    int end = 0;     // one past its last set incidence
  };
  struct Join {
    int child;  // the end in the part that found the edge
    int parent;
    int edge;
  };
  std::vector<int> cutChildren_;     // the lower ends of the dropped label's tree edges
  std::vector<int> tops_;            // of the parts of the component being searched
  std::vector<Search> searches_;
  std::vector<std::vector<int>> queues_;
  std::vector<int> group_;           // union-find over the parts that met
  std::vector<int> groupRunning_;    // per group: its parts still searched
  std::vector<int> running_;
  std::vector<int> pieceOfGroup_;    // per group: its piece, -1 for the one left open
  std::vector<int> pieceFill_;
  std::vector<Join> joins_;          // non-tree edges that joined two groups, in order
  std::vector<int> crossing_;        // non-tree edges between two parts (whole searches)
  std::vector<int> changed_;
  std::vector<int> queue_;
};

}  // namespace mlst
