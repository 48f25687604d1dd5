// Decodes bytes into a tiny instance and the options of a run of each strong solver
// (the local search with an iteration budget, the exact solver with or without a time
// limit, threads, a start set and a stop), runs both through the library and aborts
// when an answer contradicts the optimum found by trying every label set. Shared by
// the fuzz target and the test that replays its corpus.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mlst/mlst.h>
#include <optional>
#include <vector>

#include "tests/support/brute_force.h"

namespace strong_checks {

using mlst::BruteForceOptimum;
using mlst::ComponentsOfMask;
using mlst::EdgesByLabel;

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// Reads small numbers from the front of the bytes, one byte each; 0 once they run out,
// so that every input, the empty one included, decodes.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // A number in 0..n-1.
  int Below(int n) { return at_ < size_ ? data_[at_++] % n : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The brute force tries every label set, so labels stay few.
constexpr int kMostVertices = 9;
constexpr int kMostLabels = 14;
constexpr int kMostEdges = 40;

struct Case {
  int vertices = 1;
  int labels = 1;
  std::vector<mlst::Edge> edges;
  EdgesByLabel byLabel;  // the same edges, for the brute force
  long long iterations = 1;  // the search's budget
  int seed = 1;
  int searchThreads = 1;
  std::optional<double> seconds;  // the exact solver's limit, none runs to the proof
  int threads = 1;                // the exact solver's
  int init = 0;                   // 0: no start set, 1: the search's set, 2: every label
  int stop = 0;                   // 0: none, 1: asked before the run, 2: at a progress report
  int stopAtReport = 1;           // which report asks for it (counted from 1)
};

inline Case Decode(const std::uint8_t* data, std::size_t size) {
  ByteReader bytes(data, size);
  Case c;
  c.vertices = 1 + bytes.Below(kMostVertices);
  c.labels = 1 + bytes.Below(kMostLabels);
  c.byLabel.resize(c.labels);
  const int edges = bytes.Below(kMostEdges + 1);
  for (int i = 0; i < edges; ++i) {
    mlst::Edge edge;
    edge.u = bytes.Below(c.vertices);
    edge.v = bytes.Below(c.vertices);
    edge.label = bytes.Below(c.labels);
    c.edges.push_back(edge);
    c.byLabel[edge.label].emplace_back(edge.u, edge.v);
  }
  c.iterations = 1 + bytes.Below(256);
  c.seed = 1 + bytes.Below(256);
  c.searchThreads = 1 + bytes.Below(2);
  // Limits that fall before the greedy start, in the first phases and in CBC's tree.
  static const double kLimits[] = {0.0, 1e-9, 1e-4, 2e-3, 2e-2};
  const double limit = kLimits[bytes.Below(5)];
  if (limit > 0.0) c.seconds = limit;
  c.threads = 1 + bytes.Below(3);
  c.init = bytes.Below(3);
  c.stop = bytes.Below(3);
  c.stopAtReport = 1 + bytes.Below(4);
  return c;
}

// The components of `labels` by the brute force's own search; aborts on a label
// outside the instance or twice in the list.
inline int ComponentsOf(const Case& c, const std::vector<int>& labels) {
  unsigned mask = 0;
  for (const int label : labels) {
    Require(label >= 0 && label < c.labels && !(mask >> label & 1u));
    mask |= 1u << label;
  }
  return ComponentsOfMask(c.vertices, c.byLabel, mask);
}

inline void CheckSearch(const Case& c, const mlst::Instance& instance, int optimum, std::vector<int>& found) {
  mlst::SearchOptions options;
  options.iterations = c.iterations;
  options.seed = c.seed;
  options.threads = c.searchThreads;
  options.onImprovement = [&](const mlst::Progress& progress) {
    Require(static_cast<int>(progress.labels.size()) == progress.size && progress.size >= optimum);
    Require(ComponentsOf(c, progress.labels) == 1);
  };
  const mlst::Result result = mlst::Search(instance, options);
  Require(result.size == static_cast<int>(result.labels.size()));
  Require(ComponentsOf(c, result.labels) == 1);
  Require(result.size >= optimum);
  found = result.labels;
}

inline void CheckExact(const Case& c, const mlst::Instance& instance, int optimum, const std::vector<int>& found) {
  mlst::ExactOptions options;
  options.t = c.seconds;
  options.threads = c.threads;
  if (c.init == 1) options.init = found;
  if (c.init == 2) {
    options.init.emplace();
    for (int label = 0; label < c.labels; ++label) options.init->push_back(label);
  }
  if (c.stop == 1) options.stop.Request();
  int reports = 0;
  const mlst::StopFlag stop = options.stop;
  options.onImprovement = [&](const mlst::Progress& progress) {
    Require(progress.bound <= optimum && progress.size >= optimum && progress.bound <= progress.size);
    if (c.stop == 2 && ++reports == c.stopAtReport) stop.Request();
  };
  const mlst::ExactResult result = mlst::Exact(instance, options);
  Require(result.size == static_cast<int>(result.labels.size()));
  Require(std::is_sorted(result.labels.begin(), result.labels.end()));
  Require(ComponentsOf(c, result.labels) == 1);
  Require(result.size >= optimum && result.bound <= optimum);
  Require(result.proven == (result.bound == result.size));
  // Nothing cut the run short: it ends with the proof.
  if (!c.seconds && !result.stopped) Require(result.proven);
  Require(result.stopped == (c.stop == 1 || (c.stop == 2 && reports >= c.stopAtReport)));
}

// Runs both solvers on the case the bytes decode to.
inline void CheckStrongSolversOn(const std::uint8_t* data, std::size_t size) {
  const Case c = Decode(data, size);
  const int optimum = BruteForceOptimum(c.vertices, c.byLabel);
  const mlst::Instance instance(c.vertices, c.edges, c.labels);
  if (optimum < 0) {
    // Both refuse an instance that no label set connects.
    for (int solver = 0; solver < 2; ++solver) {
      bool refused = false;
      try {
        if (solver == 0) {
          mlst::SearchOptions options;
          options.iterations = c.iterations;
          mlst::Search(instance, options);
        } else {
          mlst::Exact(instance, {});
        }
      } catch (const mlst::InputError&) {
        refused = true;
      }
      Require(refused);
    }
    return;
  }
  std::vector<int> found;
  CheckSearch(c, instance, optimum, found);
  CheckExact(c, instance, optimum, found);
}

}  // namespace strong_checks
