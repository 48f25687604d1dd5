// The exact solver's small-set search alone: whether the reduced labels of an instance
// hold a connecting set of at most k labels, with the sets it looked at and its time.
#include <boost/program_options.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "exact/enumeration.h"
#include "exact/reduction.h"
#include "exact/separation.h"
#include "frame/load.h"

namespace po = boost::program_options;

// Options are parsed and checked first, then the instance is loaded, reduced and turned into the
// cut graph that the search runs on. Exit code 1 reports rejected options; a completed search
// returns 0 whatever its outcome, so a script must read the printed line.
int main(int argc, char* argv[]) {
  std::string graph;
  int k = 0;
  int threads = 1;
  double seconds = 0.0;
  po::options_description options("Options");
  options.add_options()("help", "print this help")("graph", po::value(&graph)->required(), "instance file")(
      "k", po::value(&k)->required(), "the most labels a set may have")(
      "threads", po::value(&threads)->default_value(1), "threads of the search")(
      "t", po::value(&seconds)->default_value(0.0), "time limit in seconds (0: none)");
  try {
    po::variables_map values;
    po::store(po::parse_command_line(argc, argv, options), values);
    // Help is answered before notify, which throws when a required option is missing: with the
    // order reversed, --help alone would end in an error.
    if (values.count("help")) {
      std::printf("Usage: mlst_small_sets --graph PATH --k K [--threads N] [--t SECONDS]\n");
      return 0;
    }
    po::notify(values);
    if (k < 0) throw std::runtime_error("--k must not be negative");
    if (threads < 1) throw std::runtime_error("--threads must be at least 1");
  } catch (const std::exception& error) {
    std::printf("mlst_small_sets: %s\n", error.what());
    return 1;
  }
  mlst::LoadedInstance instance;
  mlst::LoadInstance(graph, instance);
  // The solver's own reduction: labels without an edge and dominated ones left out.
  mlst::ReducedLabels reduced = mlst::ReduceLabels(instance.V, instance.L, instance.edgesByLabel, true);
  const mlst::CutGraph cutGraph(instance.V, reduced.columns.Columns(), reduced.edges);
  // The clock starts after loading, reducing and building the cut graph, so both the limit and the
  // printed time cover the search alone.
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  // With the default of 0 seconds the first test fails, so no time limit applies and the clock is
  // not read.
  const auto stop = [&] { return seconds > 0.0 && elapsed() >= seconds; };
  const mlst::SmallSetSearch search = mlst::SearchSmallConnectingSet(cutGraph, k, stop, mlst::kBitsetLabels, threads);
  // Any outcome other than the two named ones prints as stopped.
  const char* outcome = search.outcome == mlst::SmallSetSearch::kFound   ? "a set found"
                        : search.outcome == mlst::SmallSetSearch::kNoSet ? "no set"
                                                                         : "stopped";
  std::printf("%d vertices, %d reduced labels, k %d, %d threads: %s, %lld sets looked at, %.2f s\n", instance.V,
              reduced.columns.Columns(), k, threads, outcome, static_cast<long long>(search.nodes), elapsed());
  return 0;
}
