// The individual of the evolutionary search, acceptance by dominance and the steps of
// one iteration.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "evolutionary/evolutionary.h"
#include "evolutionary/trajectory.h"
#include "core/components.h"
#include "tests/support/draw.h"

namespace mlst {

namespace {

// An individual with the given stored values; they need not match the entries.
Trajectory Make(int conComp, int labelsUsed, std::vector<int> entries) {
  // The size is read before entries is moved away. The constructor leaves both values at -1; they
  // are then set as given, without evaluation, so dominance cases need no graph.
  Trajectory individual(static_cast<int>(entries.size()));
  individual.LabelVector = std::move(entries);
  individual.ConComp = conComp;
  individual.LabelsUsed = labelsUsed;
  return individual;
}

std::string Describe(const Trajectory& individual) {
  std::string text = "(" + std::to_string(individual.ConComp) + "," +
                     std::to_string(individual.LabelsUsed) + ":";
  for (int entry : individual.LabelVector) text += std::to_string(entry);
  return text + ")";
}

std::vector<std::string> Describe(const Population& population) {
  std::vector<std::string> members;
  for (const Trajectory& member : population) members.push_back(Describe(member));
  return members;
}

// Four vertices: label 0 joins 0-1-2, labels 1 and 3 both hold the edge 2-3, label 2
// has no edges.
const EdgesByLabel kPath = {{{0, 1}, {1, 2}}, {{2, 3}}, {}, {{2, 3}}};

// An instance, the chosen labels and the two values expected. The components can be counted as V
// minus the edges that join two separate parts: {1, 0, 0, 0} on kPath joins twice, so 4 - 2 = 2.
struct EvaluationCase {
  const char* name;
  int V;
  EdgesByLabel edges;
  std::vector<int> entries;
  int conComp;
  int labelsUsed;
};

// Labels and components are counted apart. Labels 1 and 3 of kPath hold the same edge, so {0, 1,
// 0, 1} uses two labels while the second joins nothing and three components remain. Zero vertices
// give zero components, not one.
TEST(Trajectory, EvaluationCountsComponentsAndChosenLabels) {
  const std::vector<EvaluationCase> cases = {
      {"all entries 0", 4, kPath, {0, 0, 0, 0}, 4, 0},
      {"all entries 1 on a connected instance", 4, kPath, {1, 1, 1, 1}, 1, 4},
      {"one label", 4, kPath, {1, 0, 0, 0}, 2, 1},
      {"a label without edges counts but joins nothing", 4, kPath, {1, 0, 1, 0}, 2, 2},
      {"only a label without edges", 4, kPath, {0, 0, 1, 0}, 4, 1},
      {"one of two identical labels", 4, kPath, {0, 1, 0, 0}, 3, 1},
      {"both identical labels", 4, kPath, {0, 1, 0, 1}, 3, 2},
      {"V = 0", 0, {{}, {}}, {1, 1}, 0, 2},
      {"V = 0, nothing chosen", 0, {{}, {}}, {0, 0}, 0, 0},
      {"V = 1", 1, {{{0, 0}}, {}}, {1, 1}, 1, 2},
      {"V = 1, nothing chosen", 1, {{{0, 0}}, {}}, {0, 0}, 1, 0},
      {"parallel edges and self-loops", 3, {{{0, 1}, {1, 0}, {0, 0}, {0, 1}}, {{2, 2}}}, {1, 1}, 2, 2},
  };
  for (const EvaluationCase& c : cases) {
    SCOPED_TRACE(c.name);
    Trajectory fresh = Make(99, 99, c.entries);
    fresh.CalculatePerformance(c.V, c.edges);
    EXPECT_EQ(fresh.ConComp, c.conComp);
    EXPECT_EQ(fresh.LabelsUsed, c.labelsUsed);
    EXPECT_EQ(fresh.LabelVector, c.entries);

    // Counted with the run's components after another set: nothing may carry over.
    LabelComponents components(c.V, c.edges);
    // The other individual chooses all labels and so joins as much as the instance allows. If its
    // unions stayed in components, the next count would come out too low.
    Trajectory other = Make(99, 99, std::vector<int>(c.entries.size(), 1));
    other.CalculatePerformance(components);
    Trajectory reused = Make(99, 99, c.entries);
    reused.CalculatePerformance(components);
    EXPECT_EQ(reused.ConComp, c.conComp);
    EXPECT_EQ(reused.LabelsUsed, c.labelsUsed);
  }
}

// -1 in both values marks an individual that has not been evaluated; neither a component count nor
// a label count can be negative, so it cannot be mistaken for a result.
TEST(Trajectory, NotEvaluatedUntilCalculated) {
  const Trajectory three(3);
  EXPECT_EQ(three.LabelVector, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(three.ConComp, -1);
  EXPECT_EQ(three.LabelsUsed, -1);
  const Trajectory none(0);
  EXPECT_TRUE(none.LabelVector.empty());
  EXPECT_EQ(none.ConComp, -1);
  EXPECT_EQ(none.LabelsUsed, -1);
}

TEST(Trajectory, ValuesStayStaleUntilReevaluated) {
  Trajectory individual = Make(-1, -1, {1, 1, 1, 1});
  individual.CalculatePerformance(4, kPath);
  ASSERT_EQ(individual.ConComp, 1);
  ASSERT_EQ(individual.LabelsUsed, 4);

  // Changing an entry does not touch the stored values. Code that alters LabelVector has to call
  // CalculatePerformance before the values are compared, or dominance is decided on the old set.
  individual.LabelVector[0] = 0;
  EXPECT_EQ(individual.ConComp, 1);
  EXPECT_EQ(individual.LabelsUsed, 4);

  individual.CalculatePerformance(4, kPath);
  // Without label 0 only 2-3 is joined, leaving {0}, {1} and {2, 3}; labels 1, 2 and 3 remain
  // chosen. The repeated evaluation below must give the same numbers and not add to them.
  EXPECT_EQ(individual.ConComp, 3);
  EXPECT_EQ(individual.LabelsUsed, 3);
  individual.CalculatePerformance(4, kPath);
  EXPECT_EQ(individual.ConComp, 3);
  EXPECT_EQ(individual.LabelsUsed, 3);
}

// Smaller is better in both values. (1, 3) and (2, 2) each win one, so neither dominates; this
// incomparable case is what lets a population hold several members with different values.
TEST(Dominates, NoWorseInBothAndBetterInOne) {
  struct Case {
    int aComp, aLabels, bComp, bLabels;
    bool expected;
  };
  const std::vector<Case> cases = {
      {1, 1, 1, 1, false},  // equal pairs dominate neither way
      {1, 2, 1, 3, true},  {1, 3, 1, 2, false}, {1, 3, 2, 3, true}, {2, 3, 1, 3, false},
      {1, 1, 2, 2, true},  {2, 2, 1, 1, false}, {1, 3, 2, 2, false}, {2, 2, 1, 3, false},
  };
  for (const Case& c : cases) {
    const Trajectory a = Make(c.aComp, c.aLabels, {});
    const Trajectory b = Make(c.bComp, c.bLabels, {});
    EXPECT_EQ(Dominates(a, b), c.expected) << Describe(a) << " vs " << Describe(b);
  }
}

TEST(IsYInArray, NeedsEqualValuesAndEqualEntries) {
  const Population population = {Make(2, 1, {1, 0, 0}), Make(2, 1, {0, 1, 0}), Make(1, 2, {1, 1, 0})};
  EXPECT_FALSE(IsYInArray(Make(2, 1, {1, 0, 0}), Population{}));
  EXPECT_TRUE(IsYInArray(Make(2, 1, {1, 0, 0}), population));
  EXPECT_TRUE(IsYInArray(Make(2, 1, {0, 1, 0}), population));
  EXPECT_FALSE(IsYInArray(Make(2, 1, {0, 0, 1}), population)) << "same values, other entries";
  // Individuals evaluated on one instance cannot differ like this, since the entries determine the
  // values; the hand-made pair shows that the values are compared too.
  EXPECT_FALSE(IsYInArray(Make(3, 2, {1, 1, 0}), population)) << "same entries, other values";
  EXPECT_FALSE(IsYInArray(Make(1, 2, {1, 1, 1}), population)) << "differs in the last entry";
}

struct AdmitCase {
  const char* name;
  Population before;
  Trajectory child;
  bool appended;
  Population after;
};

TEST(AdmitChild, FollowsTheDominanceRelation) {
  // The members a to d, with pairs (1, 6), (2, 5), (3, 3) and (5, 1), do not dominate one another.
  // The child (2, 3) beats b with fewer labels at equal components and c with fewer components at
  // equal labels, while a has fewer components and d fewer labels, so a and d stay in order and
  // the child goes last.
  const Trajectory a = Make(1, 6, {1, 1, 1, 0});
  const Trajectory b = Make(2, 5, {1, 1, 0, 1});
  const Trajectory c = Make(3, 3, {1, 0, 1, 1});
  const Trajectory d = Make(5, 1, {0, 1, 1, 1});
  const std::vector<AdmitCase> cases = {
      {"member with fewer components and as many labels discards the child",
       {Make(2, 3, {1, 0, 0, 0})}, Make(3, 3, {0, 1, 0, 0}), false, {Make(2, 3, {1, 0, 0, 0})}},
      {"member with fewer components and fewer labels discards the child",
       {Make(2, 3, {1, 0, 0, 0})}, Make(3, 4, {0, 1, 0, 0}), false, {Make(2, 3, {1, 0, 0, 0})}},
      {"member with as many components and fewer labels discards the child",
       {Make(2, 2, {1, 0, 0, 0})}, Make(2, 3, {0, 1, 0, 0}), false, {Make(2, 2, {1, 0, 0, 0})}},
      {"one dominating member is enough",
       {Make(3, 1, {1, 0, 0, 0}), Make(1, 3, {0, 1, 0, 0})}, Make(2, 3, {0, 0, 1, 0}), false,
       {Make(3, 1, {1, 0, 0, 0}), Make(1, 3, {0, 1, 0, 0})}},
      {"equal pair with different entries is appended",
       {Make(2, 2, {1, 1, 0, 0})}, Make(2, 2, {0, 0, 1, 1}), true,
       {Make(2, 2, {1, 1, 0, 0}), Make(2, 2, {0, 0, 1, 1})}},
      {"identical child is not appended",
       {Make(2, 2, {1, 1, 0, 0}), Make(1, 5, {1, 1, 1, 1})}, Make(2, 2, {1, 1, 0, 0}), false,
       {Make(2, 2, {1, 1, 0, 0}), Make(1, 5, {1, 1, 1, 1})}},
      {"identical to the second member of a shared pair",
       {Make(2, 2, {1, 1, 0, 0}), Make(2, 2, {0, 0, 1, 1})}, Make(2, 2, {0, 0, 1, 1}), false,
       {Make(2, 2, {1, 1, 0, 0}), Make(2, 2, {0, 0, 1, 1})}},
      {"child with fewer components and as many labels removes the member",
       {Make(3, 2, {1, 1, 0, 0})}, Make(2, 2, {0, 1, 1, 0}), true, {Make(2, 2, {0, 1, 1, 0})}},
      {"child with as many components and fewer labels removes the member",
       {Make(2, 3, {1, 1, 1, 0})}, Make(2, 2, {0, 1, 1, 0}), true, {Make(2, 2, {0, 1, 1, 0})}},
      {"child dominating several members removes all and stands last",
       {a, b, c, d}, Make(2, 3, {0, 0, 1, 1}), true, {a, d, Make(2, 3, {0, 0, 1, 1})}},
      {"incomparable child is appended",
       {Make(1, 5, {1, 1, 1, 1})}, Make(3, 2, {1, 1, 0, 0}), true,
       {Make(1, 5, {1, 1, 1, 1}), Make(3, 2, {1, 1, 0, 0})}},
      {"fewer components but more labels than every member removes no one",
       {Make(3, 1, {1, 0, 0, 0}), Make(4, 0, {0, 0, 0, 0})}, Make(1, 4, {1, 1, 1, 1}), true,
       {Make(3, 1, {1, 0, 0, 0}), Make(4, 0, {0, 0, 0, 0}), Make(1, 4, {1, 1, 1, 1})}},
  };
  for (const AdmitCase& ac : cases) {
    SCOPED_TRACE(ac.name);
    Population population = ac.before;
    EXPECT_EQ(AdmitChild(population, ac.child), ac.appended);
    // Order counts here: GetMinConCompTrj takes the first of equals and a parent is picked by
    // position, so a reordered population would change later results.
    EXPECT_EQ(Describe(population), Describe(ac.after));
  }
}

TEST(GetMinConCompTrj, FirstOfTheFewestComponentsWhateverTheLabels) {
  const Population population = {Make(3, 1, {1, 0, 0}), Make(2, 5, {0, 1, 0}), Make(4, 0, {0, 0, 0}),
                                 Make(2, 2, {0, 0, 1})};
  EXPECT_EQ(MinConCompPosition(population), 1u);
  Trajectory best = GetMinConCompTrj(population);
  EXPECT_EQ(Describe(best), "(2,5:010)");
  best.LabelVector[0] = 1;  // a copy: the member stays as it was
  EXPECT_EQ(Describe(population[1]), "(2,5:010)");

  EXPECT_EQ(Describe(GetMinConCompTrj({Make(7, 0, {0})})), "(7,0:0)");
}

// Twelve labels on ten vertices that together connect them.
EdgesByLabel TwelveLabels() {
  EdgesByLabel edges(12);
  // 5 and 12 share no factor, so v = 1 to 9 reaches nine different labels: 5, 10, 3, 8, 1, 6, 11,
  // 4, 9. These carry the path 0-1 to 8-9. Labels 0 and 2 get no edges, label 7 only a self-loop,
  // and the extra edges 0-9 and 4-8 close cycles.
  for (int v = 1; v < 10; ++v) edges[(v * 5) % 12].push_back({v - 1, v});
  edges[3].push_back({0, 9});
  edges[7].push_back({2, 2});
  edges[10].push_back({4, 8});
  return edges;
}

TEST(EvolutionarySearch, InitialIndividualTakesOneDrawPerLabel) {
  const EdgesByLabel edges = TwelveLabels();
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 engine(seed);
    std::mt19937_64 reference(seed);
    const EvolutionarySearch search(10, edges, DrawInitialIndividual(12, engine));

    Trajectory expected(12);
    // One draw per label in label order, included at 0.5 or below. With one draw more or fewer the
    // engines would differ in the state check below.
    for (int& entry : expected.LabelVector) entry = ReferenceDraw(reference) <= 0.5 ? 1 : 0;
    expected.CalculatePerformance(10, edges);
    EXPECT_TRUE(engine == reference);
    ASSERT_EQ(search.population.size(), 1u);
    EXPECT_EQ(Describe(search.population[0]), Describe(expected));
    // The only member is also the first best, and its values become the reported ones, so later
    // iterations count as improved only relative to this start.
    EXPECT_EQ(Describe(search.best), Describe(expected));
    EXPECT_EQ(search.reportedComponents, expected.ConComp);
    EXPECT_EQ(search.reportedLabels, expected.LabelsUsed);
    EXPECT_EQ(search.iteration, 0u);
  }
}

// Every iteration against a prediction from a copy of the engine: one draw picks the
// parent, one draw per entry decides its flip; the population stays an archive of
// mutually non-dominated, distinct members and the best is its first member with the
// fewest components.
TEST(EvolutionarySearch, IterationsFollowTheDrawOrderAndKeepTheArchive) {
  const EdgesByLabel edges = TwelveLabels();
  const std::uint64_t seed = 31337;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 engine(seed);
  EvolutionarySearch search(10, edges, DrawInitialIndividual(12, engine));
  std::mt19937_64 reference = engine;

  int improvements = 0;
  for (int iteration = 0; iteration < 400; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    const Population before = search.population;
    const int bestComponents = search.best.ConComp;
    const int reportedComponents = search.reportedComponents;
    const int reportedLabels = search.reportedLabels;

    // A draw below 1 times the size, rounded down, gives an index from 0 to size - 1: with three
    // members, 0.7 gives 2.1 and hence member 2.
    const auto parent = static_cast<std::size_t>(
        std::floor(ReferenceDraw(reference) * static_cast<double>(before.size())));
    Trajectory expectedChild = before[parent];
    for (int& entry : expectedChild.LabelVector) {
      // With twelve labels an entry flips with probability 1/12, one flip per child on average.
      // The draw is taken for each entry whether it flips or not.
      if (ReferenceDraw(reference) <= 1.0 / 12) entry = 1 - entry;
    }
    expectedChild.CalculatePerformance(10, edges);

    const bool improved = RunEvolutionaryIteration(search, engine);
    ASSERT_EQ(search.iteration, static_cast<std::uint64_t>(iteration) + 1);

    ASSERT_TRUE(engine == reference) << "one parent draw and one draw per entry";
    ASSERT_EQ(Describe(search.child), Describe(expectedChild));
    Population admitted = before;
    AdmitChild(admitted, expectedChild);
    ASSERT_EQ(Describe(search.population), Describe(admitted));
    for (std::size_t i = 0; i < search.population.size(); ++i) {
      for (std::size_t j = 0; j < search.population.size(); ++j) {
        if (i == j) continue;
        ASSERT_FALSE(Dominates(search.population[i], search.population[j]));
        ASSERT_NE(Describe(search.population[i]), Describe(search.population[j]));
      }
    }
    ASSERT_EQ(Describe(search.best), Describe(GetMinConCompTrj(search.population)));
    // The member with the fewest components leaves only for a child that dominates it, which has
    // no more components, so this count cannot rise.
    ASSERT_LE(search.best.ConComp, bestComponents);
    // An iteration counts as improved when either value falls below the last reported one, even if
    // the other rises. From reported (4, 3), a best of (3, 5) is an improvement, and 5 is then the
    // label count to beat.
    ASSERT_EQ(improved, search.best.ConComp < reportedComponents || search.best.LabelsUsed < reportedLabels);
    if (improved) {
      ++improvements;
      ASSERT_EQ(search.reportedComponents, search.best.ConComp);
      ASSERT_EQ(search.reportedLabels, search.best.LabelsUsed);
    } else {
      ASSERT_EQ(search.reportedComponents, reportedComponents);
      ASSERT_EQ(search.reportedLabels, reportedLabels);
    }
  }
  EXPECT_GT(improvements, 1) << "the run should have covered improving iterations";
}

TEST(EvolutionarySearch, FewerComponentsWithMoreLabelsIsReportedAndBecomesTheReference) {
  // One label: the flip probability is 1, so every child is its parent flipped.
  const EdgesByLabel one = {{{0, 1}}};
  std::mt19937_64 engine(4);
  // The values -1 are replaced when the search evaluates its first individual: with its one label
  // not chosen, two components remain and no labels are used.
  EvolutionarySearch search(2, one, Make(-1, -1, {0}));
  ASSERT_EQ(Describe(search.best), "(2,0:0)");

  // The child {1} has (1, 1) against the parent's (2, 0): fewer components but more labels, so
  // neither dominates and both stay.
  EXPECT_TRUE(RunEvolutionaryIteration(search, engine));
  EXPECT_EQ(Describe(search.best), "(1,1:1)");
  EXPECT_EQ(search.reportedComponents, 1);
  EXPECT_EQ(search.reportedLabels, 1);
  EXPECT_EQ(search.population.size(), 2u);
  // Both members now only produce copies of each other: nothing changes, nothing prints.
  for (int i = 0; i < 5; ++i) {
    // Whichever member is the parent, its flip equals the other member, and an identical child is
    // not admitted.
    EXPECT_FALSE(RunEvolutionaryIteration(search, engine));
    EXPECT_EQ(search.population.size(), 2u);
  }

  // Same component count with fewer labels is reported again.
  const EdgesByLabel twin = {{{0, 1}}, {{0, 1}}};
  const std::uint64_t seed = 8;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 twinEngine(seed);
  EvolutionarySearch twinSearch(2, twin, Make(-1, -1, {1, 1}));
  ASSERT_EQ(Describe(twinSearch.best), "(1,2:11)");
  bool improved = false;
  // With two labels each entry flips with probability 1/2. A child 00 gives (2, 0) and can join
  // the population without changing the best; 10 or 01 gives (1, 1), dominates (1, 2) and ends the
  // loop.
  for (int i = 0; i < 100 && !improved; ++i) {
    improved = RunEvolutionaryIteration(twinSearch, twinEngine);
    if (!improved) {
      EXPECT_EQ(twinSearch.best.LabelsUsed, 2);
    }
  }
  ASSERT_TRUE(improved);
  EXPECT_EQ(twinSearch.best.ConComp, 1);
  EXPECT_EQ(twinSearch.best.LabelsUsed, 1);
  EXPECT_EQ(twinSearch.reportedLabels, 1);
}

}  // namespace

}  // namespace mlst
