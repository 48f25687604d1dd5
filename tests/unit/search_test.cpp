// The pieces of the local search, each against a count from scratch: the move
// evaluation, bridges, the neighbourhoods, the lower bound, the start-set reader, and
// the whole search against brute force on tiny instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "search/reference.h"
#include "search/search.h"
#include "core/components.h"
#include "core/label_bound.h"
#include "tests/support/brute_force.h"
#include "tests/support/process.h"

namespace mlst {

namespace {

// Components of a label set, counted from scratch by the package's counter.
int CountComponents(int V, const EdgesByLabel& edges, const std::vector<int>& labels) {
  return LabelComponents(V, edges).CountLabels(labels);
}

// A random multigraph instance; loops and parallel edges included on purpose.
struct Instance {
  int V = 0;
  int L = 0;
  EdgesByLabel edges;
};

std::vector<int> AllLabels(int L) {
  std::vector<int> labels(static_cast<std::size_t>(L));
  for (int label = 0; label < L; ++label) labels[label] = label;
  return labels;
}

Instance RandomInstance(std::uint64_t seed, int V, int L, int maxEdgesPerLabel) {
  std::mt19937_64 engine(seed);
  Instance instance{V, L, EdgesByLabel(static_cast<std::size_t>(L))};
  for (auto& list : instance.edges) {
    const int count = static_cast<int>(engine() % static_cast<std::uint64_t>(maxEdgesPerLabel + 1));
    for (int e = 0; e < count; ++e) {
      list.emplace_back(static_cast<int>(engine() % V), static_cast<int>(engine() % V));
    }
  }
  return instance;
}

// A random instance whose labels together connect it.
Instance ConnectableInstance(std::uint64_t seed, int V, int L, int maxEdgesPerLabel) {
  for (std::uint64_t attempt = 0;; ++attempt) {
    Instance instance = RandomInstance(seed * 1000 + attempt, V, L, maxEdgesPerLabel);
    if (CountComponents(V, instance.edges, AllLabels(L)) == 1) return instance;
  }
}

std::vector<int> Without(std::vector<int> labels, int label) {
  labels.erase(std::remove(labels.begin(), labels.end(), label), labels.end());
  return labels;
}

std::vector<int> With(std::vector<int> labels, int label) {
  labels.push_back(label);
  return labels;
}

// A random subset of the labels, each in with probability one half.
std::vector<int> RandomSubset(int L, std::mt19937_64& engine) {
  std::vector<int> labels;
  for (int label = 0; label < L; ++label) {
    if (engine() % 2) labels.push_back(label);
  }
  return labels;
}

int BruteForceOptimum(const Instance& instance) { return mlst::BruteForceOptimum(instance.V, instance.edges); }

TEST(LabelSet, InsertEraseAssign) {
  LabelSet set(6);
  set.Assign({4, 1, 4, 2});
  EXPECT_EQ(set.Size(), 3);
  set.Erase(1);
  set.Erase(5);  // not a member: nothing happens
  set.Insert(0);
  std::vector<int> members = set.Members();
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<int>{0, 2, 4}));
  for (int label = 0; label < 6; ++label) {
    EXPECT_EQ(set.Contains(label), std::count(members.begin(), members.end(), label) == 1) << label;
  }
}

// The evaluator's components of a set without one label, and the merges of every
// outside label, must match counts from scratch.
TEST(MoveEvaluator, MatchesCountsFromScratch) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Instance instance = RandomInstance(seed, 2 + static_cast<int>(seed % 15), 1 + static_cast<int>(seed % 9), 4);
    MoveEvaluator evaluator(instance.V, instance.edges);
    std::mt19937_64 engine(seed);
    for (int round = 0; round < 5; ++round) {
      const std::vector<int> set = RandomSubset(instance.L, engine);
      const int skipped = set.empty() || engine() % 4 == 0 ? -1 : set[engine() % set.size()];
      const std::vector<int> rest = skipped < 0 ? set : Without(set, skipped);
      const int left = CountComponents(instance.V, instance.edges, rest);
      ASSERT_EQ(evaluator.ComponentsWithout(set, skipped), left);
      for (int label = 0; label < instance.L; ++label) {
        if (std::count(rest.begin(), rest.end(), label)) continue;
        EXPECT_EQ(left - evaluator.Merges(label), CountComponents(instance.V, instance.edges, With(rest, label)))
            << "label " << label;
      }
    }
  }
}

// An edge is a bridge when removing it alone adds a component; counted per label.
TEST(BridgeCounter, MatchesEdgeByEdgeRemoval) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Instance instance = RandomInstance(seed, 2 + static_cast<int>(seed % 12), 1 + static_cast<int>(seed % 7), 4);
    BridgeCounter bridges(instance.V, instance.L, instance.edges);
    std::mt19937_64 engine(seed);
    const std::vector<int> set = RandomSubset(instance.L, engine);
    bridges.Count(set);
    // All edges of the set, so that one edge can be left out at a time.
    std::vector<std::pair<int, std::pair<int, int>>> all;
    for (int label : set) {
      for (const auto& edge : instance.edges[label]) all.push_back({label, edge});
    }
    std::vector<int> expected(static_cast<std::size_t>(instance.L), 0);
    EdgesByLabel whole(1);
    for (const auto& entry : all) whole[0].push_back(entry.second);
    const int components = CountComponents(instance.V, whole, {0});
    for (std::size_t skip = 0; skip < all.size(); ++skip) {
      EdgesByLabel rest(1);
      for (std::size_t e = 0; e < all.size(); ++e) {
        if (e != skip) rest[0].push_back(all[e].second);
      }
      if (CountComponents(instance.V, rest, {0}) > components) ++expected[all[skip].first];
    }
    for (int label : set) EXPECT_EQ(bridges.Bridges(label), expected[label]) << "label " << label;
  }
}

TEST(BridgeCounter, ParallelEdgesAndLoops) {
  struct Case {
    const char* name;
    EdgesByLabel edges;
    std::vector<int> bridges;  // per label, all labels in the set
  };
  const std::vector<Case> cases{
      {"a path", {{{0, 1}}, {{1, 2}}}, {1, 1}},
      {"parallel edges of two labels", {{{0, 1}}, {{1, 0}}}, {0, 0}},
      {"parallel edges of one label", {{{0, 1}, {0, 1}}, {{1, 2}}}, {0, 1}},
      {"a loop is no bridge", {{{0, 0}, {0, 1}}, {{2, 2}}}, {1, 0}},
      {"a triangle with a tail", {{{0, 1}, {1, 2}}, {{2, 0}, {2, 3}}}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int L = static_cast<int>(c.edges.size());
    BridgeCounter bridges(4, L, c.edges);
    bridges.Count(AllLabels(L));
    for (int label = 0; label < L; ++label) EXPECT_EQ(bridges.Bridges(label), c.bridges[label]) << label;
  }
}

// The set keeps connecting, and no label left in it can go.
TEST(DropRedundantLabels, LeavesAMinimalConnectingSet) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Instance instance = ConnectableInstance(seed, 3 + static_cast<int>(seed % 10), 4 + static_cast<int>(seed % 8), 5);
    IncrementalEvaluator evaluator(instance.V, instance.edges);
    std::mt19937_64 engine(seed);
    std::vector<int> labels = AllLabels(instance.L);
    DropRedundantLabels(evaluator, labels, engine);
    ASSERT_EQ(CountComponents(instance.V, instance.edges, labels), 1);
    for (int label : labels) {
      EXPECT_GT(CountComponents(instance.V, instance.edges, Without(labels, label)), 1) << "label " << label;
    }
  }
}

// The dropped label leaves no more components than any other would, and the returned
// count is the count of what is left.
TEST(DropLeastLossLabel, DropsALabelOfLeastLoss) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Instance instance = RandomInstance(seed, 4 + static_cast<int>(seed % 10), 3 + static_cast<int>(seed % 6), 4);
    IncrementalEvaluator evaluator(instance.V, instance.edges);
    std::mt19937_64 engine(seed);
    const std::vector<int> all = AllLabels(instance.L);
    int least = instance.V + 1;
    for (int label : all) least = std::min(least, CountComponents(instance.V, instance.edges, Without(all, label)));
    LabelSet set(instance.L);
    set.Assign(all);
    evaluator.Assign(all);
    const int left = DropLeastLossLabel(evaluator, set, engine);
    EXPECT_EQ(set.Size(), instance.L - 1);
    EXPECT_EQ(left, least);
    EXPECT_EQ(CountComponents(instance.V, instance.edges, set.Members()), least);
    EXPECT_EQ(evaluator.Components(), least);  // the evaluator holds the set left
  }
}

// Drop and repair: the entering label is the best non-tabu outside label; the best
// swap is the best over every non-tabu label of the set.
TEST(Swaps, BestRepairAndBestSwapMatchBruteForce) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Instance instance = RandomInstance(seed, 4 + static_cast<int>(seed % 10), 5 + static_cast<int>(seed % 6), 3);
    IncrementalEvaluator evaluator(instance.V, instance.edges);
    std::mt19937_64 engine(seed);
    std::vector<int> members = RandomSubset(instance.L, engine);
    if (members.empty() || static_cast<int>(members.size()) == instance.L) continue;
    LabelSet set(instance.L);
    set.Assign(members);
    evaluator.Assign(members);
    std::vector<long long> tabuUntil(static_cast<std::size_t>(instance.L), 0);
    const long long iteration = 10;
    tabuUntil[engine() % instance.L] = iteration + 3;  // one label may not move

    int bestSwap = instance.V + 1;
    for (int out : members) {
      if (tabuUntil[out] > iteration) continue;
      int bestRepair = instance.V + 1;
      for (int in = 0; in < instance.L; ++in) {
        if (set.Contains(in) || tabuUntil[in] > iteration) continue;
        bestRepair = std::min(bestRepair, CountComponents(instance.V, instance.edges, With(Without(members, out), in)));
      }
      const SwapMove move = BestRepairAfterDrop(evaluator, out, instance.L, tabuUntil, iteration, engine);
      if (bestRepair > instance.V) {
        EXPECT_EQ(move.in, -1);
        continue;
      }
      ASSERT_GE(move.in, 0);
      EXPECT_FALSE(set.Contains(move.in));
      EXPECT_LE(tabuUntil[move.in], iteration);
      EXPECT_EQ(move.components, bestRepair) << "out " << out;
      EXPECT_EQ(CountComponents(instance.V, instance.edges, With(Without(members, out), move.in)), bestRepair);
      bestSwap = std::min(bestSwap, bestRepair);
    }
    const SwapMove best = BestSwap(evaluator, set, instance.L, tabuUntil, iteration, engine);
    if (bestSwap > instance.V) {
      EXPECT_EQ(best.in, -1);
    } else {
      EXPECT_EQ(best.components, bestSwap);
    }
  }
}

// The drop candidate is a label of the set, never a tabu one while others are free,
// and among several draws the one with the fewest bridges.
TEST(DrawDropCandidate, PrefersFewBridgesAndRespectsTabu) {
  // Label 0 is a pendant edge (one bridge); labels 1 and 2 form a cycle (no bridge).
  const EdgesByLabel edges{{{0, 1}}, {{1, 2}, {2, 3}}, {{3, 1}}};
  IncrementalEvaluator evaluator(4, edges);
  evaluator.Assign({0, 1, 2});
  LabelSet set(3);
  set.Assign({0, 1, 2});
  std::vector<long long> tabuUntil(3, 0);
  std::mt19937_64 engine(5);
  std::set<int> seen;
  for (int draw = 0; draw < 200; ++draw) seen.insert(DrawDropCandidate(set, evaluator, 64, tabuUntil, 1, engine));
  EXPECT_EQ(seen, (std::set<int>{1, 2}));
  tabuUntil[1] = tabuUntil[2] = 100;
  for (int draw = 0; draw < 20; ++draw) EXPECT_EQ(DrawDropCandidate(set, evaluator, 64, tabuUntil, 1, engine), 0);
}

// A seeded walk of chains, each checked against counts from scratch: the count it
// returns is the set's, the set keeps its size, the labels that changed side are at
// most `depth` each way and exactly that many unless the set connected first, they and
// no others are tabu now, and labels tabu before take no part. A chain of one swap
// repairs its drop as well as any outside label could.
TEST(EjectionChain, SwapsUpToItsDepthAndCountsRight) {
  struct Case {
    const char* name;
    Instance instance;
    int depth;
  };
  const std::vector<Case> cases{{"one swap", ConnectableInstance(3, 30, 40, 4), 1},
                                {"a few swaps", ConnectableInstance(4, 40, 50, 3), 4},
                                {"a long chain", ConnectableInstance(5, 60, 80, 3), 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Instance& instance = c.instance;
    IncrementalEvaluator evaluator(instance.V, instance.edges);
    std::mt19937_64 engine(9);
    std::vector<long long> tabuUntil(static_cast<std::size_t>(instance.L), 0);
    const int tenure = 3;
    LabelSet set(instance.L);
    long long iteration = 0;
    for (int chain = 0; chain < 40; ++chain) {
      SCOPED_TRACE("chain " + std::to_string(chain));
      iteration += 10;
      if (chain % 8 == 0) {
        // A new set of about half the labels, with room for the whole chain on both sides.
        std::vector<int> members;
        for (int label = 0; label < instance.L; ++label) {
          if (engine() % 2) members.push_back(label);
        }
        members.resize(std::min(members.size(), static_cast<std::size_t>(instance.L / 2)));
        set.Assign(members);
        evaluator.Assign(members);
      }
      const int frozen = set.Members()[engine() % set.Members().size()];
      tabuUntil[frozen] = iteration + 1;  // tabu from before: it must stay in
      const std::vector<long long> before = tabuUntil;
      const std::vector<int> start = set.Members();
      const int left = EjectionChain(evaluator, set, c.depth, 4, instance.L, tabuUntil, iteration, tenure, engine);
      ASSERT_EQ(left, CountComponents(instance.V, instance.edges, set.Members()));
      ASSERT_EQ(evaluator.Components(), left);
      ASSERT_EQ(set.Size(), static_cast<int>(start.size()));
      std::vector<int> gone;
      for (int label : start) {
        if (!set.Contains(label)) gone.push_back(label);
      }
      EXPECT_TRUE(set.Contains(frozen));
      EXPECT_EQ(tabuUntil[frozen], iteration + 1);
      int changed = 0;
      for (int label = 0; label < instance.L; ++label) {
        if (tabuUntil[label] == before[label]) continue;
        ++changed;
        EXPECT_EQ(tabuUntil[label], iteration + tenure) << label;
      }
      // A label that left and came back, or entered and left, is tabu without having
      // changed side: at least every label of the difference is tabu.
      EXPECT_LE(2 * static_cast<int>(gone.size()), changed);
      EXPECT_TRUE(changed == 2 * c.depth || (left == 1 && changed < 2 * c.depth)) << changed;
      if (c.depth == 1 && gone.size() == 1) {
        const std::vector<int> without = Without(start, gone.front());
        int bestRepair = instance.V + 1;
        for (int in = 0; in < instance.L; ++in) {
          if (std::find(start.begin(), start.end(), in) != start.end() || before[in] > iteration) continue;
          bestRepair = std::min(bestRepair, CountComponents(instance.V, instance.edges, With(without, in)));
        }
        EXPECT_EQ(left, bestRepair);
      }
      if (left == 1) {  // back to a set to work on
        set.Assign(start);
        evaluator.Assign(start);
      }
    }
  }
  // An empty set has nothing to drop: the chain leaves it as it is.
  const Instance instance = ConnectableInstance(6, 8, 6, 3);
  IncrementalEvaluator evaluator(instance.V, instance.edges);
  LabelSet empty(instance.L);
  std::vector<long long> tabuUntil(static_cast<std::size_t>(instance.L), 0);
  std::mt19937_64 engine(1);
  EXPECT_EQ(EjectionChain(evaluator, empty, 5, 4, instance.L, tabuUntil, 1, 3, engine), instance.V);
  EXPECT_EQ(empty.Size(), 0);
}

TEST(Shake, ReplacesExactlyTheStrengthInLabels) {
  std::mt19937_64 engine(11);
  for (const int strength : {0, 1, 3, 7, 50}) {
    SCOPED_TRACE("strength " + std::to_string(strength));
    LabelSet set(20);
    const std::vector<int> before{0, 2, 4, 6, 8, 10, 12, 14};
    set.Assign(before);
    Shake(set, strength, 20, engine);
    const std::set<int> after(set.Members().begin(), set.Members().end());
    EXPECT_EQ(after.size(), before.size());
    int kept = 0;
    for (int label : before) kept += static_cast<int>(after.count(label));
    // At most as many as the set holds can leave.
    EXPECT_EQ(kept, static_cast<int>(before.size()) - std::min(strength, static_cast<int>(before.size())));
  }
}

TEST(MergeCountLowerBound, NeverAboveTheOptimum) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Instance instance = ConnectableInstance(seed, 3 + static_cast<int>(seed % 9), 4 + static_cast<int>(seed % 7), 4);
    const int bound = MergeCountLowerBound(instance.V, instance.L, instance.edges);
    EXPECT_GE(bound, 1);
    EXPECT_LE(bound, BruteForceOptimum(instance));
  }
  // Every label a forest of 3 edges on 10 vertices: at least 3 labels.
  const EdgesByLabel edges{{{0, 1}, {1, 2}, {2, 3}}, {{3, 4}, {4, 5}, {5, 6}}, {{6, 7}, {7, 8}, {8, 9}}, {{0, 9}}};
  EXPECT_EQ(MergeCountLowerBound(10, 4, edges), 3);
}

// Recombining two connecting sets gives a connecting set (counted from scratch), of
// labels of the two sets only, from which no label can go.
TEST(Recombine, GivesAMinimalConnectingSetOfTheirLabels) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Instance instance =
        ConnectableInstance(seed, 5 + static_cast<int>(seed % 12), 6 + static_cast<int>(seed % 9), 4);
    IncrementalEvaluator evaluator(instance.V, instance.edges);
    std::mt19937_64 engine(seed);
    const std::vector<int> a = ConstructGreedy(instance.V, instance.L, instance.edges, engine);
    const std::vector<int> b = ConstructGreedy(instance.V, instance.L, instance.edges, engine);
    const std::vector<int> set = Recombine(evaluator, a, b, engine);
    ASSERT_EQ(CountComponents(instance.V, instance.edges, set), 1);
    EXPECT_TRUE(std::is_sorted(set.begin(), set.end()));
    EXPECT_EQ(std::adjacent_find(set.begin(), set.end()), set.end());
    for (int label : set) {
      EXPECT_GT(CountComponents(instance.V, instance.edges, Without(set, label)), 1) << "label " << label;
      EXPECT_GT(std::count(a.begin(), a.end(), label) + std::count(b.begin(), b.end(), label), 0) << label;
    }
  }
}

// The pool holds at most its capacity of distinct sets, each connecting (counted from
// scratch), refuses a set that does not connect or that it holds already, and always
// holds a smallest connecting set offered so far; a pool of no sets holds nothing.
TEST(ElitePool, HoldsTheSmallestDistinctConnectingSets) {
  const Instance instance = ConnectableInstance(5, 14, 12, 4);
  LabelComponents whole(instance.V, instance.edges);
  IncrementalEvaluator evaluator(instance.V, instance.edges);
  std::mt19937_64 engine(3);
  ElitePool pool(4);
  std::size_t smallest = instance.L + 1;
  for (int offer = 0; offer < 400; ++offer) {
    SCOPED_TRACE("offer " + std::to_string(offer));
    std::vector<int> set = RandomSubset(instance.L, engine);
    // Every third offer a minimal connecting set, so that the pool meets small sets.
    if (offer % 3 == 0) set = Recombine(evaluator, set, AllLabels(instance.L), engine);
    const bool connects = CountComponents(instance.V, instance.edges, set) == 1;
    if (connects) smallest = std::min(smallest, set.size());
    const bool held = pool.Offer(set, whole);
    if (!connects) {
      EXPECT_FALSE(held);
    }
    if (held) {
      EXPECT_FALSE(pool.Offer(set, whole)) << "a set held already";
    }
    const auto& sets = pool.Sets();
    ASSERT_LE(sets.size(), 4u);
    std::size_t least = instance.L + 1;
    for (std::size_t i = 0; i < sets.size(); ++i) {
      EXPECT_EQ(CountComponents(instance.V, instance.edges, sets[i]), 1);
      EXPECT_TRUE(std::is_sorted(sets[i].begin(), sets[i].end()));
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(sets[i], sets[j]);
      least = std::min(least, sets[i].size());
    }
    if (smallest <= static_cast<std::size_t>(instance.L)) {
      EXPECT_EQ(least, smallest);
    }
  }
  ElitePool none(0);
  EXPECT_FALSE(none.Offer(AllLabels(instance.L), whole));
  EXPECT_TRUE(none.Sets().empty());
}

TEST(ConstructGreedy, ConnectsAndRepeatsForASeed) {
  const Instance instance = ConnectableInstance(3, 12, 9, 4);
  std::mt19937_64 first(7), second(7);
  const std::vector<int> a = ConstructGreedy(instance.V, instance.L, instance.edges, first);
  EXPECT_EQ(CountComponents(instance.V, instance.edges, a), 1);
  EXPECT_EQ(a, ConstructGreedy(instance.V, instance.L, instance.edges, second));
}

// A stopped construction still connects, and holds the labels the greedy chose before
// the stop, in their order; a reduction stopped before its first label keeps the set; a
// search stopped at once returns a connecting set no larger than its start.
TEST(StopRequests, EveryStageLeavesAConnectingSet) {
  for (std::uint64_t seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Instance instance = ConnectableInstance(seed, 8 + static_cast<int>(seed), 12, 6);
    std::mt19937_64 whole(seed);
    const std::vector<int> full = ConstructGreedy(instance.V, instance.L, instance.edges, whole);
    for (std::size_t choices = 0; choices <= full.size(); ++choices) {
      std::mt19937_64 engine(seed);
      std::size_t asked = 0;
      const std::vector<int> stopped =
          ConstructGreedy(instance.V, instance.L, instance.edges, engine, [&] { return asked++ >= choices; });
      EXPECT_EQ(CountComponents(instance.V, instance.edges, stopped), 1) << choices;
      ASSERT_GE(stopped.size(), choices);
      EXPECT_TRUE(std::equal(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(choices), stopped.begin()));
      if (choices == full.size()) {
        EXPECT_EQ(stopped, full);
      }
    }
    IncrementalEvaluator evaluator(instance.V, instance.edges);
    std::vector<int> labels = AllLabels(instance.L);
    std::mt19937_64 engine(seed);
    DropRedundantLabels(evaluator, labels, engine, [] { return true; });
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, AllLabels(instance.L));
    const std::vector<int> best = RunSearch(
        instance.V, instance.L, instance.edges, AllLabels(instance.L), SearchParameters{}, engine,
        [](long long, int) { return true; }, [](long long, const std::vector<int>&) {});
    EXPECT_EQ(CountComponents(instance.V, instance.edges, best), 1);
    EXPECT_LE(best.size(), static_cast<std::size_t>(instance.L));
  }
}

// The whole search on tiny instances, on one thread and on three: the optimum by brute
// force, a connecting result, never larger than the start, the same result for the same
// seed, and improvements reported in order.
TEST(RunSearch, FindsTheBruteForceOptimum) {
  for (const int threads : {1, 3}) {
    for (std::uint64_t seed = 1; seed <= 25; ++seed) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", seed " + std::to_string(seed));
      const Instance instance =
          ConnectableInstance(seed, 6 + static_cast<int>(seed % 9), 6 + static_cast<int>(seed % 7), 3);
      const int optimum = BruteForceOptimum(instance);
      SearchParameters parameters;
      parameters.threads = threads;
      parameters.exchange = 50;
      std::vector<std::vector<int>> results;
      for (int run = 0; run < 2; ++run) {
        std::mt19937_64 engine(seed);
        const std::vector<int> start = ConstructGreedy(instance.V, instance.L, instance.edges, engine);
        std::vector<std::pair<long long, std::size_t>> reported;
        const auto stop = [](long long iterations, int) { return iterations >= 3000; };
        const auto hook = [&](long long iteration, const std::vector<int>& best) {
          EXPECT_EQ(CountComponents(instance.V, instance.edges, best), 1);
          reported.emplace_back(iteration, best.size());
        };
        const std::vector<int> best =
            RunSearch(instance.V, instance.L, instance.edges, start, parameters, engine, stop, hook);
        EXPECT_EQ(static_cast<int>(best.size()), optimum);
        EXPECT_EQ(CountComponents(instance.V, instance.edges, best), 1);
        EXPECT_LE(best.size(), start.size());
        EXPECT_TRUE(std::is_sorted(best.begin(), best.end()));
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.front().first, 0);
        EXPECT_EQ(reported.back().second, best.size());
        for (std::size_t i = 1; i < reported.size(); ++i) {
          EXPECT_GT(reported[i].first, reported[i - 1].first);
          EXPECT_LT(reported[i].second, reported[i - 1].second);
        }
        results.push_back(best);
      }
      EXPECT_EQ(results[0], results[1]);
    }
  }
}

// Restarts after every shake (the patience at its least): a walk builds its set anew
// from a construction over and over, and still every set reported connects, the
// reports only fall, and the run ends at the brute-force optimum, on random multigraphs
// (loops, parallel edges, labels without edges) and on hand-made ones, on one thread and
// on three. Where the counting bound is below the optimum the run lasts the whole
// budget, so the restarts are taken there.
TEST(RunSearch, RestartsKeepEveryReportedSetConnecting) {
  std::vector<Instance> instances;
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    instances.push_back(
        ConnectableInstance(seed, 5 + static_cast<int>(seed % 8), 6 + static_cast<int>(seed % 6), 3));
  }
  // A cycle of single-edge labels, a label of loops only, one with no edge and one
  // that doubles an edge of the cycle.
  instances.push_back({5, 8, {{{0, 1}}, {{1, 2}}, {{2, 3}}, {{3, 4}}, {{4, 0}}, {{2, 2}, {4, 4}}, {}, {{1, 0}, {0, 1}}}});
  // Two triangles of one label each joined by two parallel edges of different labels.
  instances.push_back({6, 4, {{{0, 1}, {1, 2}, {2, 0}}, {{3, 4}, {4, 5}, {5, 3}}, {{2, 3}}, {{3, 2}, {3, 3}}}});
  int belowBound = 0;
  for (std::size_t index = 0; index < instances.size(); ++index) {
    const Instance& instance = instances[index];
    const int optimum = BruteForceOptimum(instance);
    if (MergeCountLowerBound(instance.V, instance.L, instance.edges) < optimum) ++belowBound;
    for (const int threads : {1, 3}) {
      SCOPED_TRACE("instance " + std::to_string(index) + ", threads " + std::to_string(threads));
      SearchParameters parameters;
      parameters.restart = 1;
      parameters.patience = 0;
      parameters.minPatience = 1;
      parameters.threads = threads;
      parameters.exchange = 20;
      std::mt19937_64 engine(index + 1);
      std::vector<std::size_t> reported;
      const std::vector<int> best = RunSearch(
          instance.V, instance.L, instance.edges, AllLabels(instance.L), parameters, engine,
          [](long long iterations, int) { return iterations >= 400; },
          [&](long long, const std::vector<int>& set) {
            EXPECT_EQ(CountComponents(instance.V, instance.edges, set), 1);
            EXPECT_TRUE(reported.empty() || set.size() < reported.back());
            reported.push_back(set.size());
          });
      EXPECT_EQ(CountComponents(instance.V, instance.edges, best), 1);
      EXPECT_EQ(static_cast<int>(best.size()), optimum);
    }
  }
  EXPECT_GE(belowBound, 3);
}

// Walks on threads exchange their best sets in rounds of a fixed number of iterations,
// so a seeded run with an iteration budget repeats exactly however the threads are
// scheduled, over many rounds: with independent walks, with walks that take the best
// set over, with walks that start again from fresh constructions, and with walks that
// start again from recombinations of the pool's sets (a short patience, so that they
// do so often); every reported set connects.
TEST(RunSearch, ThreadsRepeatForASeedAndBudget) {
  const Instance instance = ConnectableInstance(9, 120, 150, 3);
  struct Case {
    int threads, adopt, portfolio, restart;
    double recombine;
    int pool;
  };
  const std::vector<Case> cases{{2, 0, 0, 500, 0, 0}, {4, 0, 1, 500, 0, 0}, {4, 1, 0, 500, 0, 0},
                                {4, 0, 0, 3, 0, 0},   {4, 0, 1, 500, 0.5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("threads " + std::to_string(c.threads) + ", adopt " + std::to_string(c.adopt) + ", portfolio " +
                 std::to_string(c.portfolio) + ", restart " + std::to_string(c.restart) + ", recombine " +
                 std::to_string(c.recombine) + ", pool " + std::to_string(c.pool));
    SearchParameters parameters;
    parameters.threads = c.threads;
    parameters.adopt = c.adopt;
    parameters.portfolio = c.portfolio;
    parameters.restart = c.restart;
    parameters.recombine = c.recombine;
    parameters.pool = c.pool;
    if (c.restart < 500 || c.recombine > 0) parameters.minPatience = 5, parameters.patience = 0;
    parameters.exchange = 25;
    parameters.fullScan = 0;  // the cheaper draw mode: more rounds per second
    std::vector<std::vector<std::pair<long long, std::vector<int>>>> runs;
    for (int run = 0; run < 3; ++run) {
      std::mt19937_64 engine(11);
      const std::vector<int> start = ConstructGreedy(instance.V, instance.L, instance.edges, engine);
      std::vector<std::pair<long long, std::vector<int>>> reported;
      const std::vector<int> best = RunSearch(
          instance.V, instance.L, instance.edges, start, parameters, engine,
          [](long long iterations, int) { return iterations >= 2000; },
          [&](long long iteration, const std::vector<int>& set) { reported.emplace_back(iteration, set); });
      EXPECT_EQ(CountComponents(instance.V, instance.edges, best), 1);
      ASSERT_FALSE(reported.empty());
      EXPECT_EQ(reported.back().second, best);
      for (const auto& entry : reported) EXPECT_EQ(CountComponents(instance.V, instance.edges, entry.second), 1);
      runs.push_back(reported);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
  }
}

// The stop rule is asked from the first reduction on: a stop at once leaves the start
// as it is (it connects), and a target that the reduction meets ends the run there, with
// the set of that size, before the first iteration.
TEST(RunSearch, StopDuringTheFirstReduction) {
  // A path 0-1-2-3-4 with one label per edge, label 4 holding the whole path and label 5
  // a chord that makes one of labels 0, 1 and 5 redundant.
  const EdgesByLabel edges{{{0, 1}}, {{1, 2}}, {{2, 3}}, {{3, 4}}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {{0, 2}}};
  struct Case {
    const char* name;
    int enough;  // the rule stops once the best set has at most this many labels
    std::size_t size;
  };
  const std::vector<Case> cases{{"stop at once keeps the start", 5, 5}, {"a target met by the reduction", 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 engine(1);
    long long asked = -1;
    std::vector<std::size_t> reported;
    const std::vector<int> best = RunSearch(
        5, 6, edges, {0, 1, 2, 3, 5}, SearchParameters{}, engine,
        [&](long long iterations, int bestSize) {
          asked = std::max(asked, iterations);
          return bestSize <= c.enough;
        },
        [&](long long iteration, const std::vector<int>& set) {
          EXPECT_EQ(iteration, 0);
          reported.push_back(set.size());
        });
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(best.size(), c.size);
    EXPECT_EQ(CountComponents(5, edges, best), 1);
    EXPECT_EQ(reported, std::vector<std::size_t>{c.size});
  }
}

}  // namespace

}  // namespace mlst
