// The incremental move evaluation against counts from scratch after every move of long
// seeded walks: components, the components a drop leaves, the merges of every outside
// label after a drop, and the bridges of every label of the set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/components.h"
#include "search/incremental.h"
#include "search/reference.h"
#include "search/search.h"

namespace mlst {

namespace {

struct Instance {
  const char* name;
  int V = 0;
  EdgesByLabel edges;
  int moves = 0;         // of the walk
  int checkedDrops = 0;  // labels of the set whose drop is checked after each move; 0: all
};

// Edges drawn among the first `touched` of V vertices (the others stay isolated), up to
// `maxEdges` per label (0 included, so some labels have no edge); loops and parallel
// edges come with the draws.
EdgesByLabel RandomEdges(std::uint64_t seed, int touched, int L, int maxEdges) {
  std::mt19937_64 engine(seed);
  EdgesByLabel edges(static_cast<std::size_t>(L));
  for (auto& list : edges) {
    const int count = static_cast<int>(engine() % static_cast<std::uint64_t>(maxEdges + 1));
    for (int e = 0; e < count; ++e) {
      list.emplace_back(static_cast<int>(engine() % touched), static_cast<int>(engine() % touched));
    }
  }
  return edges;
}

// A random tree cut into labels of `perLabel` edges, and as many labels again of random
// edges: the shape of the planted instances, whose plateaus split off small pieces.
EdgesByLabel PlantedEdges(std::uint64_t seed, int V, int perLabel) {
  std::mt19937_64 engine(seed);
  std::vector<int> order(static_cast<std::size_t>(V));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), engine);
  std::vector<std::pair<int, int>> tree;
  for (int i = 1; i < V; ++i) tree.emplace_back(order[i], order[engine() % static_cast<std::uint64_t>(i)]);
  std::shuffle(tree.begin(), tree.end(), engine);
  EdgesByLabel edges;
  for (std::size_t i = 0; i < tree.size(); i += static_cast<std::size_t>(perLabel)) {
    edges.emplace_back(tree.begin() + static_cast<std::ptrdiff_t>(i),
                       tree.begin() + static_cast<std::ptrdiff_t>(std::min(tree.size(), i + perLabel)));
  }
  const std::size_t planted = edges.size();
  for (std::size_t label = 0; label < planted; ++label) {
    std::vector<std::pair<int, int>> decoy;
    for (int e = 0; e < perLabel; ++e) decoy.emplace_back(engine() % V, engine() % V);
    edges.push_back(decoy);
  }
  std::shuffle(edges.begin(), edges.end(), engine);
  return edges;
}

std::vector<Instance> Instances() {
  return {
      {"a small multigraph with loops and parallel edges", 9, RandomEdges(1, 9, 8, 4), 600, 0},
      {"isolated vertices and labels without edges", 25, RandomEdges(2, 12, 14, 3), 600, 0},
      {"parallel edges of one label and of two, and loops",
       6,
       {{{0, 1}, {0, 1}}, {{1, 0}}, {{1, 2}, {2, 2}}, {{2, 3}, {3, 4}}, {{4, 4}}, {}, {{4, 2}, {3, 5}}, {{5, 0}}},
       400,
       0},
      {"a dense multigraph", 30, RandomEdges(3, 30, 20, 12), 400, 0},
      {"a planted tiling on 400 vertices", 400, PlantedEdges(4, 400, 5), 1500, 6},
      {"a planted tiling on 2000 vertices with labels of 10 edges", 2000, PlantedEdges(5, 2000, 10), 400, 3},
  };
}

// The checks after one move: the evaluator against a union-find of the whole set and
// against the from-scratch move evaluator and bridge counter.
class Reference {
 public:
  explicit Reference(const Instance& instance)
      : instance_(instance),
        L_(static_cast<int>(instance.edges.size())),
        counter_(instance.V, instance.edges),
        moves_(instance.V, instance.edges),
        bridges_(instance.V, L_, instance.edges),
        inSet_(static_cast<std::size_t>(L_), 0) {}

  void Insert(int label) { inSet_[label] = 1; }
  void Erase(int label) { inSet_[label] = 0; }
  void Assign(const std::vector<int>& labels) {
    std::fill(inSet_.begin(), inSet_.end(), 0);
    for (int label : labels) inSet_[label] = 1;
  }
  std::vector<int> Members() const {
    std::vector<int> members;
    for (int label = 0; label < L_; ++label) {
      if (inSet_[label]) members.push_back(label);
    }
    return members;
  }

  void Check(IncrementalEvaluator& evaluator, std::mt19937_64& engine) {
    const std::vector<int> members = Members();
    std::vector<int> theirs = evaluator.Members();
    std::sort(theirs.begin(), theirs.end());
    ASSERT_EQ(theirs, members);
    for (int label = 0; label < L_; ++label) ASSERT_EQ(evaluator.Contains(label), inSet_[label] != 0) << label;
    ASSERT_EQ(evaluator.Components(), counter_.CountLabels(members));
    // Right after a change, before any drop, the merges are those of the set.
    moves_.ComponentsWithout(members, -1);
    for (int label = 0; label < L_; ++label) {
      if (inSet_[label]) continue;
      ASSERT_EQ(evaluator.Merges(label), moves_.Merges(label)) << "label " << label;
    }

    // The drops, each with the merges of every outside label; -1 drops nothing.
    std::vector<int> drops = members;
    std::shuffle(drops.begin(), drops.end(), engine);
    if (instance_.checkedDrops > 0 && static_cast<int>(drops.size()) > instance_.checkedDrops) {
      drops.resize(static_cast<std::size_t>(instance_.checkedDrops));
    }
    drops.push_back(-1);
    for (int out : drops) {
      const int left = moves_.ComponentsWithout(members, out);
      ASSERT_EQ(evaluator.ComponentsWithout(out), left) << "drop " << out;
      for (int label = 0; label < L_; ++label) {
        if (inSet_[label] || label == out) continue;
        ASSERT_EQ(evaluator.Merges(label), moves_.Merges(label)) << "drop " << out << ", label " << label;
      }
    }

    bridges_.Count(members);
    for (int label : members) ASSERT_EQ(evaluator.Bridges(label), bridges_.Bridges(label)) << "label " << label;
  }

 private:
  const Instance& instance_;
  int L_;
  LabelComponents counter_;
  MoveEvaluator moves_;
  BridgeCounter bridges_;
  std::vector<char> inSet_;
};

int DrawFrom(const std::vector<int>& labels, std::mt19937_64& engine) {
  return labels[engine() % labels.size()];
}

std::vector<int> Outside(const IncrementalEvaluator& evaluator, int L) {
  std::vector<int> outside;
  for (int label = 0; label < L; ++label) {
    if (!evaluator.Contains(label)) outside.push_back(label);
  }
  return outside;
}

// Random moves of every kind: swaps that drop a label and enter the outside label that
// merges most (as the search's moves do), ejection chains of such swaps, plain drops and
// entries, drops evaluated but not made, and now and then a new set from scratch.
TEST(IncrementalEvaluator, MatchesCountsFromScratchAfterEveryMove) {
  for (const Instance& instance : Instances()) {
    SCOPED_TRACE(instance.name);
    const int L = static_cast<int>(instance.edges.size());
    IncrementalEvaluator evaluator(instance.V, instance.edges);
    Reference reference(instance);
    std::mt19937_64 engine(17);
    reference.Check(evaluator, engine);
    // Start from every label: the walk then spends most of its moves near a connecting
    // set, where the pieces of a drop are small.
    std::vector<int> all(static_cast<std::size_t>(L));
    std::iota(all.begin(), all.end(), 0);
    evaluator.Assign(all);
    reference.Assign(all);
    for (int move = 0; move < instance.moves; ++move) {
      SCOPED_TRACE("move " + std::to_string(move));
      const std::vector<int> members = evaluator.Members();
      const std::vector<int> outside = Outside(evaluator, L);
      const int kind = static_cast<int>(engine() % 20);
      if (kind == 0) {
        std::vector<int> subset;
        for (int label = 0; label < L; ++label) {
          if (engine() % 3 != 0) subset.push_back(label);
        }
        subset.push_back(subset.empty() ? 0 : subset.front());  // a repeat adds nothing
        evaluator.Assign(subset);
        reference.Assign(subset);
      } else if (kind <= 3 && !outside.empty()) {
        const int label = DrawFrom(outside, engine);
        evaluator.Insert(label);
        reference.Insert(label);
      } else if (kind <= 5 && !members.empty()) {
        // A drop evaluated, then another made: the first one's pieces must not stick.
        evaluator.ComponentsWithout(DrawFrom(members, engine));
        const int label = DrawFrom(members, engine);
        evaluator.Erase(label);
        reference.Erase(label);
      } else if (kind == 19 && !members.empty()) {
        // An ejection chain: swaps in a row on the evaluator, each drop right after the
        // last entry, some of them splitting large pieces.
        LabelSet set(L);
        set.Assign(members);
        std::vector<long long> tabuUntil(static_cast<std::size_t>(L), 0);
        const int depth = 1 + static_cast<int>(engine() % 6);
        const int left = EjectionChain(evaluator, set, depth, 4, L, tabuUntil, move, 3, engine);
        reference.Assign(set.Members());
        ASSERT_EQ(left, evaluator.Components());
      } else if (!members.empty()) {
        const int out = DrawFrom(members, engine);
        evaluator.ComponentsWithout(out);
        int in = -1;
        int most = -1;
        for (int label : outside) {
          const int merges = evaluator.Merges(label);
          if (merges > most) {
            most = merges;
            in = label;
          }
        }
        evaluator.Erase(out);
        reference.Erase(out);
        if (in >= 0) {
          evaluator.Insert(in);
          reference.Insert(in);
        }
      }
      reference.Check(evaluator, engine);
      if (HasFatalFailure()) return;
    }
  }
}

// Inserting or erasing a label twice changes nothing the second time, and an evaluator
// that shares its layout with another keeps a set of its own.
TEST(IncrementalEvaluator, RepeatsAndSharedLayouts) {
  const EdgesByLabel edges{{{0, 1}}, {{1, 2}}, {{2, 3}, {3, 0}}, {{0, 0}}};
  const auto layout = std::make_shared<const EdgeLayout>(5, edges);
  IncrementalEvaluator first(layout);
  IncrementalEvaluator second(layout);
  EXPECT_EQ(first.Components(), 5);
  first.Insert(0);
  first.Insert(0);
  first.Insert(2);
  EXPECT_EQ(first.Components(), 2);  // {0, 1, 2, 3} and the isolated vertex 4
  EXPECT_EQ(first.Bridges(0), 1);
  EXPECT_EQ(first.Bridges(2), 2);
  first.Insert(1);
  EXPECT_EQ(first.Bridges(0), 0);  // on the cycle 0-1-2-3 now
  first.Erase(1);
  first.Erase(1);
  EXPECT_EQ(first.Components(), 2);
  EXPECT_EQ(first.Members().size(), 2u);
  EXPECT_EQ(second.Components(), 5);
  EXPECT_TRUE(second.Members().empty());
  second.Assign({3});
  EXPECT_EQ(second.Components(), 5);  // a loop joins nothing
  EXPECT_EQ(second.Bridges(3), 0);
  EXPECT_EQ(second.ComponentsWithout(3), 5);
  EXPECT_EQ(second.Merges(2), 2);  // its two edges join three components
}

}  // namespace

}  // namespace mlst
