#include "hybrid/primal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <random>

#include "search/search.h"

namespace mlst {

IncumbentFinder SearchIncumbentFinder(int V, int L, const EdgesByLabel& edgesByLabel, std::uint64_t seed) {
  const auto engine = std::make_shared<std::mt19937_64>(seed);
  return [V, L, &edgesByLabel, engine](const IncumbentRequest& request) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(std::max(0.0, request.seconds)));
    const long long stall =
        request.patience == 0
            ? std::numeric_limits<long long>::max()
            : std::max(1, request.patience) *
                  std::max(kLeastStall, kStallPerLabel * static_cast<long long>(request.start.size()));
    // Written by the calling thread, read by every walk's.
    std::atomic<long long> lastGain{0};
    const auto shouldStop = [&](long long iterations, int bestSize) {
      // Stalled: no smaller set for `stall` iterations, and for as many as it took to
      // find the last one.
      const long long gain = lastGain.load(std::memory_order_relaxed);
      return bestSize <= request.bound || iterations - gain > std::max(stall, gain) || Clock::now() >= end ||
             (request.stop && request.stop());
    };
    const auto onImprovement = [&](long long iteration, const std::vector<int>& best) {
      lastGain.store(iteration, std::memory_order_relaxed);
      if (request.found) request.found(best);
    };
    SearchParameters parameters;
    // The request's threads as walks, at most as many as a search takes.
    parameters.threads = std::clamp(request.threads, 1, kMostWalks);
    return RunSearch(V, L, edgesByLabel, request.start, parameters, *engine, shouldStop, onImprovement);
  };
}

}  // namespace mlst
