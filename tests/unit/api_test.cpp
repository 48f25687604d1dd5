// The library interface (include/mlst/mlst.h) through the installed shared library:
// instances and their refusals, each solver against known optima with its answer
// counted apart from the library, options out of range, callbacks and stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mlst/mlst.h"
#include "tests/support/malformed_instances.h"
#include "tests/support/process.h"

namespace {

const std::string kSource = MLST_SOURCE_DIR;
const std::string kPlanted100 = kSource + "/examples/planted-100-30.txt";  // optimum 9
const std::string kPlanted40 = kSource + "/examples/planted-40-8.txt";     // optimum 4
const std::string kRandom100 = kSource + "/examples/random-100-50-0.05.txt";

// Components of `labels` by a union-find of its own over the instance's edge lists.
int CountApart(const mlst::Instance& instance, const std::vector<int>& labels) {
  // Each vertex starts as its own root. The count starts at the number of vertices and drops by
  // one for each edge that joins two different roots, so self-loops, parallel edges and repeated
  // labels change nothing.
  std::vector<int> parent(instance.Vertices());
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&](int v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  int components = instance.Vertices();
  for (const int label : labels) {
    for (const mlst::Edge& edge : instance.EdgesOf(label)) {
      const int a = find(edge.u);
      const int b = find(edge.v);
      if (a != b) {
        parent[a] = b;
        --components;
      }
    }
  }
  return components;
}

// Turns a refusal into its text so that it can be compared with EXPECT_EQ. A call that is accepted
// gives "(no error)", which matches no expected message, and an exception of another type passes
// through and fails the test.
template <typename Call>
std::string InputErrorOf(Call call) {
  try {
    call();
  } catch (const mlst::InputError& error) {
    return error.what();
  }
  return "(no error)";
}

// Writes each malformed text to the same path in turn and expects the path, the line number and
// the reason. The last part loads a well-formed file, so that a loader refusing everything would
// fail too.
TEST(ApiInstance, FilesAreRefusedWithTheLoadersReasons) {
  const std::string dir = MakeTempDir();
  for (const MalformedInstance& malformed : MalformedInstances()) {
    const std::string path = dir + "/malformed.txt";
    WriteFile(path, malformed.text);
    EXPECT_EQ(InputErrorOf([&] { mlst::Instance::FromFile(path); }),
              path + ":" + std::to_string(malformed.line) + ": " + malformed.reason)
        << malformed.name;
  }
  EXPECT_EQ(InputErrorOf([&] { mlst::Instance::FromFile(dir + "/missing.txt"); }),
            "cannot open the instance file " + dir + "/missing.txt");
  // A folder is refused with the same words as a missing file.
  EXPECT_EQ(InputErrorOf([&] { mlst::Instance::FromFile(dir); }), "cannot open the instance file " + dir);
  // This text is well formed but has no vertices, so the message names the file without a line
  // number.
  WriteFile(dir + "/empty.txt", "p 0 0 0\n");
  EXPECT_EQ(InputErrorOf([&] { mlst::Instance::FromFile(dir + "/empty.txt"); }),
            dir + "/empty.txt: the instance has no vertices");

  const mlst::Instance loaded = mlst::Instance::FromFile(kPlanted40);
  EXPECT_EQ(loaded.Vertices(), 40);
  EXPECT_EQ(loaded.Labels(), 8);
  EXPECT_EQ(loaded.Edges(), 80);
  EXPECT_TRUE(loaded.Connectable());
}

TEST(ApiInstance, EdgeListsAreRefusedWithTheLoadersReasons) {
  struct Case {
    const char* name;
    int vertices;
    std::vector<mlst::Edge> edges;
    int labels;
    std::string message;
  };
  // A label count of -1 stands for "take it from the edges", while -2 is refused as negative.
  // Edges are counted from 0 in the messages. In "negative label" the largest label is 1, so the
  // range reads 0..1 although no count was given.
  const std::vector<Case> cases{
      {"no vertices", 0, {}, -1, "the instance has no vertices"},
      {"negative vertex count", -3, {}, -1, "number of vertices -3 is negative"},
      {"endpoint equal to V", 3, {{0, 1, 0}, {1, 3, 0}}, -1, "edge 1: vertex 3 is outside 0..2"},
      {"negative endpoint", 3, {{-1, 1, 0}}, -1, "edge 0: vertex -1 is outside 0..2"},
      {"negative label", 3, {{0, 1, 1}, {1, 2, -1}}, -1, "edge 1: label -1 is outside 0..1"},
      {"label equal to the given L", 3, {{0, 1, 2}}, 2, "edge 0: label 2 is outside 0..1"},
      {"label with L = 0", 3, {{0, 1, 0}}, 0, "edge 0: label 0 given, but the instance has no labels"},
      {"negative L", 3, {}, -2, "number of labels -2 is negative"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InputErrorOf([&] { mlst::Instance(c.vertices, c.edges, c.labels); }), c.message) << c.name;
  }
  // Label 2 holds the edge 0-1 and a self-loop at 1, label 0 holds 2-3, and label 1 has no edges.
  // Label 2 alone joins one pair, so 4 vertices leave 3 components, and adding label 0 leaves 2.
  // No edge links {0, 1} to {2, 3}, which is why the instance is not connectable.
  const mlst::Instance instance(4, {{0, 1, 2}, {2, 3, 0}, {1, 1, 2}});
  EXPECT_EQ(instance.Labels(), 3);  // one more than the largest label
  EXPECT_EQ(instance.Edges(), 3);
  EXPECT_FALSE(instance.Connectable());
  EXPECT_EQ(mlst::Components(instance, {2}), 3);
  EXPECT_EQ(mlst::Components(instance, {2, 0}), 2);
  // Refused as mlst-check refuses them.
  EXPECT_EQ(InputErrorOf([&] { mlst::Components(instance, {2, 2, 0}); }), "label 2 appears twice");
  EXPECT_EQ(InputErrorOf([&] { mlst::Components(instance, {3}); }), "label 3 is outside 0..2");
  EXPECT_EQ(InputErrorOf([&] { mlst::Components(instance, {-1}); }), "label -1 is outside 0..2");
}

// Runs the three solvers on one instance with a known optimum of 9, and counts the components of
// each answer with CountApart rather than with the library's own count. The exact solver's labels
// then serve as start sets for a second exact run and a second search.
TEST(ApiSolvers, EachSolverGivesAConnectingSetAtTheKnownOptimum) {
  const mlst::Instance instance = mlst::Instance::FromFile(kPlanted100);

  mlst::GreedyOptions greedyOptions;
  greedyOptions.seed = 1;
  const mlst::Result greedy = mlst::Greedy(instance, greedyOptions);
  EXPECT_EQ(CountApart(instance, greedy.labels), 1);
  EXPECT_EQ(greedy.size, 11);  // Ruvo --seed 1 on this file
  // The same seed must give the same labels, not merely a set of the same size.
  EXPECT_EQ(mlst::Greedy(instance, greedyOptions).labels, greedy.labels);

  mlst::SearchOptions searchOptions;
  // An iteration budget without a time limit keeps the amount of work independent of the machine's
  // speed.
  searchOptions.iterations = 100000;
  searchOptions.seed = 1;
  std::vector<mlst::Progress> seen;
  searchOptions.onImprovement = [&](const mlst::Progress& progress) { seen.push_back(progress); };
  const mlst::Result search = mlst::Search(instance, searchOptions);
  EXPECT_EQ(CountApart(instance, search.labels), 1);
  EXPECT_EQ(search.size, 9);
  // Using up the iteration budget does not count as being stopped.
  EXPECT_FALSE(search.stopped);
  ASSERT_FALSE(seen.empty());
  // The callback first reports the start at iteration 0 and last the set that is returned. In
  // between, each report must be strictly smaller than the one before, so ties are not reported.
  EXPECT_EQ(seen.front().iteration, 0);
  EXPECT_EQ(seen.back().labels, search.labels);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i].size, seen[i - 1].size);

  mlst::ExactOptions exactOptions;
  std::vector<mlst::Progress> states;
  exactOptions.onImprovement = [&](const mlst::Progress& progress) {
    states.push_back(progress);
    // The optimum 9 has to lie between the lower bound and the incumbent's size in each state
    // reported, not just at the end.
    EXPECT_LE(progress.bound, 9);
    EXPECT_GE(progress.size, 9);
  };
  const mlst::ExactResult exact = mlst::Exact(instance, exactOptions);
  EXPECT_EQ(CountApart(instance, exact.labels), 1);
  EXPECT_EQ(exact.size, 9);
  EXPECT_EQ(exact.bound, 9);
  // Proven because the bound has met the size, both being 9.
  EXPECT_TRUE(exact.proven);
  ASSERT_FALSE(states.empty());
  // The first state is the greedy start (11 labels); the optimum came from elsewhere.
  EXPECT_EQ(states.front().source, "greedy");
  EXPECT_EQ(states.back().source, exact.source);
  // Several sources are accepted, since which part of the solver finds the 9 labels first is not
  // fixed here.
  EXPECT_TRUE(exact.source == "search" || exact.source == "rounding" || exact.source == "cbc" ||
              exact.source == "enumeration") << exact.source;
  // A start set that beats the greedy's is the incumbent, and nothing beats an optimum.
  mlst::ExactOptions fromOptimum;
  fromOptimum.init = exact.labels;
  const mlst::ExactResult again = mlst::Exact(instance, fromOptimum);
  EXPECT_EQ(again.labels, exact.labels);
  EXPECT_EQ(again.source, "init");

  // A start set is taken as it is: the search starts from the exact solver's optimum.
  searchOptions.init = exact.labels;
  // The old callback would go on adding the new run's reports to `seen`.
  searchOptions.onImprovement = nullptr;
  // Comparing labels and not only sizes shows that another set of 9 labels does not replace the
  // start set.
  EXPECT_EQ(mlst::Search(instance, searchOptions).labels, exact.labels);
}

TEST(ApiSolvers, OptionsOutOfRangeAreRefused) {
  const mlst::Instance instance = mlst::Instance::FromFile(kPlanted40);
  // Label 0 joins 0-1 and label 1 joins 2-3, so even both labels together leave two components.
  const mlst::Instance split(4, {{0, 1, 0}, {2, 3, 1}});
  // `change` alters one field of options that are otherwise valid, so the message can only come
  // from that field. The budget of 10 iterations keeps the run short should a value be accepted by
  // mistake.
  const auto search = [&](auto change) {
    mlst::SearchOptions options;
    options.iterations = 10;
    change(options);
    return InputErrorOf([&] { mlst::Search(instance, options); });
  };
  // Exact needs no limit to be accepted, so its options start from their defaults.
  const auto exact = [&](auto change) {
    mlst::ExactOptions options;
    change(options);
    return InputErrorOf([&] { mlst::Exact(instance, options); });
  };
  // Clearing the budget leaves neither limit, as `t` was not set.
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.iterations.reset(); }),
            "Give a time limit (t), an iteration budget (iterations), or both.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.t = 0.0; }), "The time limit t should be positive.");
  // Comparisons with NaN are false, so a check written as t <= 0 would let it through. The shake
  // share is tried with NaN for the same reason.
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.t = std::nan(""); }), "The time limit t should be positive.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.iterations = 0; }), "The iteration budget should be positive integer.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.seed = -1; }), "The seed should be positive integer.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.target = -1; }), "The target should be a non-negative integer.");
  // The parameters' refusals are mlst-search's, one per option.
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.tabu = -1; }), "The tabu tenure should be a non-negative integer.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.draws = 0; }), "The draws per move should be a positive integer.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.fullScan = -1; }),
            "The full-scan limit should be a non-negative integer.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.patience = -1; }),
            "The patience per label should be a non-negative integer.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.minPatience = 0; }),
            "The least patience should be a positive integer.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.shake = 0.0; }), "The shake share should be in the (0,1] range.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.shake = std::nan(""); }),
            "The shake share should be in the (0,1] range.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.threads = 0; }),
            "The threads should be a whole number from 1 to 1024.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.threads = 1025; }),
            "The threads should be a whole number from 1 to 1024.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.exchange = 0; }),
            "The exchange interval should be a positive integer.");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.adopt = -1; }),
            "The adoption distance should be a non-negative integer.");
  // The extremes that are allowed run.
  mlst::SearchOptions extremes;
  // These values sit on the allowed side of the borders tested above: tabu 0 where -1 is refused,
  // draws 1 where 0 is refused, and a shake share of 1.0, the closed end of (0,1]. The run must
  // still give a connecting set.
  extremes.iterations = 10;
  extremes.tabu = 0;
  extremes.draws = 1;
  extremes.fullScan = 0;
  extremes.patience = 0;
  extremes.minPatience = 1;
  extremes.shake = 1.0;
  extremes.threads = 2;
  extremes.exchange = 1;
  extremes.adopt = 0;
  EXPECT_EQ(CountApart(instance, mlst::Search(instance, extremes).labels), 1);
  // The instance has labels 0 to 7, so 8 is the first one outside.
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.init = std::vector<int>{0, 8}; }), "init: label 8 is outside 0..7");
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.init = std::vector<int>{0, 1, 2, 3, 0}; }),
            "init: label 0 appears twice");
  // The optimum of this instance is 4, so a single label cannot connect it.
  EXPECT_EQ(search([](mlst::SearchOptions& o) { o.init = std::vector<int>{0}; }),
            "init: the labels of the start set do not connect all vertices");
  EXPECT_EQ(exact([](mlst::ExactOptions& o) { o.threads = 0; }), "The number of threads should be positive integer.");
  EXPECT_EQ(exact([](mlst::ExactOptions& o) { o.t = -1.0; }),
            "The time limit t should be a non-negative number of seconds.");
  EXPECT_EQ(exact([](mlst::ExactOptions& o) { o.init = std::vector<int>{1}; }),
            "init: the labels of the start set do not connect all vertices");
  const std::string unconnectable = "The labels of the instance do not connect all its vertices.";
  EXPECT_EQ(InputErrorOf([&] { mlst::Greedy(split); }), unconnectable);
  EXPECT_EQ(InputErrorOf([&] { mlst::Exact(split); }), unconnectable);
  mlst::SearchOptions options;
  // With a budget given, the refusal can only be about the instance and not about a missing limit.
  options.iterations = 10;
  EXPECT_EQ(InputErrorOf([&] { mlst::Search(split, options); }), unconnectable);
}

// Requests a stop in three settings: during a search with the default options, during a search on
// two threads, and before the exact solver starts. Each run must still return a connecting set and
// say that it was stopped.
TEST(ApiSolvers, AStopFromAnotherThreadEndsTheRunWithAConnectingSet) {
  // The search cannot prove its sets optimal on this instance, so only the stop ends it.
  const mlst::Instance instance = mlst::Instance::FromFile(kRandom100);
  mlst::SearchOptions options;
  // Far above the 10 seconds allowed below, so a run that ignored the stop and ended at its time
  // limit would fail the check on `seconds`.
  options.t = 60.0;
  options.seed = 1;
  // The lambda holds its own copy of the flag, so this also checks that a request made on one copy
  // reaches the run that was given another.
  std::thread stopper([stop = options.stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.Request();
  });
  const mlst::Result result = mlst::Search(instance, options);
  // Joined before anything else, because destroying a thread that is still joinable ends the whole
  // test program.
  stopper.join();
  EXPECT_TRUE(result.stopped);
  EXPECT_LT(result.seconds, 10.0);
  EXPECT_EQ(CountApart(instance, result.labels), 1);

  // With several walks every walk's thread asks for the stop at once.
  mlst::SearchOptions walks = options;
  // A fresh flag is needed: the copied options share the one already requested above, which would
  // stop this run at its start.
  walks.stop = mlst::StopFlag();
  walks.threads = 2;
  std::thread walksStopper([stop = walks.stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.Request();
  });
  const mlst::Result walked = mlst::Search(instance, walks);
  walksStopper.join();
  EXPECT_TRUE(walked.stopped);
  EXPECT_LT(walked.seconds, 10.0);
  EXPECT_EQ(CountApart(instance, walked.labels), 1);

  // A stop asked before the exact solver starts: the greedy start and the counting
  // bound, which is the optimum on a planted instance, and no proof.
  const mlst::Instance planted = mlst::Instance::FromFile(kPlanted100);
  mlst::ExactOptions exactOptions;
  exactOptions.stop.Request();
  const mlst::ExactResult exact = mlst::Exact(planted, exactOptions);
  EXPECT_TRUE(exact.stopped);
  EXPECT_EQ(CountApart(planted, exact.labels), 1);
  // A valid lower bound cannot exceed the optimum 9, while the greedy set is larger than 9. The
  // gap between the two is why the result is not proven.
  EXPECT_LE(exact.bound, 9);
  EXPECT_GT(exact.size, 9);
  EXPECT_FALSE(exact.proven);
  EXPECT_EQ(exact.source, "greedy");
}

// The callback throws at its first report. The exception has to reach the caller with its type
// intact, from the search as well as from the exact solver.
TEST(ApiSolvers, ACallbacksExceptionEndsTheRunAndIsThrownAgain) {
  const mlst::Instance instance = mlst::Instance::FromFile(kRandom100);
  mlst::SearchOptions options;
  options.t = 60.0;
  options.onImprovement = [](const mlst::Progress&) { throw std::runtime_error("enough"); };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(mlst::Search(instance, options), std::runtime_error);
  // The time limit is 60 seconds, so ending within 10 shows that the exception cut the search
  // short instead of being held until the limit.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);

  mlst::ExactOptions exactOptions;
  exactOptions.onImprovement = [](const mlst::Progress&) { throw std::runtime_error("enough"); };
  EXPECT_THROW(mlst::Exact(instance, exactOptions), std::runtime_error);
}

}  // namespace
