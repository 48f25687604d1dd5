// The library's exact solver on a planted instance of 200,000 vertices, ended by its time
// limit or by a stop request from another thread in each phase of its run: it returns
// soon with a connecting set, the counting bound (the planted optimum here) and no
// proof. The bounds on when a run returns are generous robustness checks.
#include <gtest/gtest.h>

#include <chrono>
#include <mlst/mlst.h>
#include <numeric>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "core/generator.h"

namespace {

constexpr int kOptimum = 2000;
// Far more than a run should take beyond its limit or stop, even with the sanitizers.
constexpr double kSlack = 30.0;

struct Planted {
  mlst::Instance instance;
  std::vector<mlst::Edge> edges;
};

const Planted& Instance200k() {
  static const Planted planted = [] {
    mlst::PlantedOptions options;
    options.vertices = 200000;
    options.labels = 20000;
    options.perLabel = 100;
    options.seed = 1;
    mlst::GeneratedInstance generated;
    EXPECT_FALSE(mlst::GeneratePlanted(options, generated));
    EXPECT_EQ(generated.optimum, kOptimum);
    std::vector<mlst::Edge> edges;
    for (const mlst::GeneratedEdge& edge : generated.edges) edges.push_back({edge.u, edge.v, edge.label});
    return Planted{mlst::Instance(options.vertices, edges, options.labels), edges};
  }();
  return planted;
}

// Components of `labels`, by a union-find of the test's own.
int ComponentsApart(int vertices, const std::vector<mlst::Edge>& edges, const std::vector<int>& labels) {
  std::vector<int> parent(vertices);
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&](int v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  std::vector<char> chosen(20000, 0);
  for (const int label : labels) chosen.at(label) = 1;
  int count = vertices;
  for (const mlst::Edge& edge : edges) {
    if (!chosen[edge.label] || find(edge.u) == find(edge.v)) continue;
    parent[find(edge.u)] = find(edge.v);
    --count;
  }
  return count;
}

struct StopCase {
  const char* name;
  std::optional<double> seconds;  // the time limit
  std::optional<double> stopAt;   // seconds from the call to the stop request
  int threads;
};

// So that a test's listing names the case instead of printing its bytes.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class LibraryExactLimits : public ::testing::TestWithParam<StopCase> {};

TEST_P(LibraryExactLimits, ReturnSoonWithTheCountingBoundAndAConnectingSet) {
  const StopCase& c = GetParam();
  const Planted& planted = Instance200k();
  mlst::ExactOptions options;
  options.t = c.seconds;
  options.threads = c.threads;
  std::vector<mlst::Progress> states;
  options.onImprovement = [&](const mlst::Progress& progress) { states.push_back(progress); };
  const mlst::StopFlag stop = options.stop;
  std::thread stopper;
  if (c.stopAt) {
    stopper = std::thread([&stop, delay = *c.stopAt] {
      std::this_thread::sleep_for(std::chrono::duration<double>(delay));
      stop.Request();
    });
  }
  const auto began = std::chrono::steady_clock::now();
  const mlst::ExactResult result = mlst::Exact(planted.instance, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (stopper.joinable()) stopper.join();
  EXPECT_LT(seconds, (c.stopAt ? *c.stopAt : *c.seconds) + kSlack);
  EXPECT_EQ(result.stopped, c.stopAt.has_value());
  EXPECT_FALSE(result.proven);
  EXPECT_EQ(result.bound, kOptimum);
  EXPECT_GE(result.size, kOptimum);
  EXPECT_EQ(result.size, static_cast<int>(result.labels.size()));
  EXPECT_EQ(ComponentsApart(200000, planted.edges, result.labels), 1);
  ASSERT_FALSE(states.empty());
  for (const mlst::Progress& state : states) {
    EXPECT_LE(state.bound, kOptimum);
    EXPECT_GE(state.size, kOptimum);
  }
  EXPECT_EQ(states.back().size, result.size);
  EXPECT_EQ(states.back().bound, result.bound);
}

// As for mlst-exact (see its limit tests), from the call on: the label domination until
// 0.5 s, the greedy start until 1 s, the starting cuts until 1.5 s, then the incumbent
// finder and the first LP.
const StopCase kCases[] = {
    {"limit_0_01", 0.01, std::nullopt, 1},
    {"limit_1_in_the_greedy_start", 1.0, std::nullopt, 1},
    {"limit_1_two_threads", 1.0, std::nullopt, 2},
    {"stop_at_once", std::nullopt, 0.0, 1},
    {"stop_at_0_3_in_the_domination", std::nullopt, 0.3, 1},
    {"stop_at_1_2_two_threads_in_the_starting_cuts", std::nullopt, 1.2, 2},
    {"stop_at_3_in_the_finder", 60.0, 3.0, 1},
    {"stop_at_6_in_the_first_lp", 6.0, 5.5, 1},
};

INSTANTIATE_TEST_SUITE_P(Planted200k, LibraryExactLimits, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
