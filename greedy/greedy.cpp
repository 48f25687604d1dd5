#include "greedy/greedy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "core/components.h"
#include "core/memory.h"
#include "core/union_find.h"

namespace mlst {

CandidateList CreateLabelList(int L) {
  CandidateList candidates;
  for (int label = 0; label < L; ++label) candidates.push_back(label);
  return candidates;
}

bool sortbysec(const TrialRecord& a, const TrialRecord& b) { return a.second < b.second; }

CandidateList::iterator SelectBestLabel(std::vector<TrialRecord>& trials, std::mt19937_64& engine,
                                        std::uniform_real_distribution<double>& distribution) {
  if (trials.empty()) throw std::invalid_argument("SelectBestLabel needs at least one trial");
  // The order in which std::sort leaves equal counts decides which label a draw picks,
  // so seeded runs repeat only with this very sort.
  std::sort(trials.begin(), trials.end(), sortbysec);
  const int smallest = trials.front().second;
  std::vector<CandidateList::iterator> ties;
  for (const TrialRecord& trial : trials) {
    if (trial.second != smallest) break;
    ties.push_back(trial.first);
  }
  const double draw = distribution(engine);
  const int tie = static_cast<int>(std::floor(draw * static_cast<double>(ties.size())));
  return ties[tie];
}

bool LabelsConnectAllVertices(int V, int L, const EdgesByLabel& edgesByLabel) {
  if (V <= 1) return true;
  const std::size_t labels = std::min<std::size_t>(L > 0 ? L : 0, edgesByLabel.size());
  // Fewer than V - 1 edges cannot connect V vertices; deciding that first keeps a huge
  // declared V with few edges from claiming memory for every vertex.
  std::size_t edges = 0;
  for (std::size_t label = 0; label < labels; ++label) edges += edgesByLabel[label].size();
  if (edges < static_cast<std::size_t>(V) - 1) return false;
  // Connectivity over all labels does not depend on which edge has which label: one
  // list of every edge costs 8 bytes an edge and nothing per label.
  EdgesByLabel all(1);
  RequireMemory(edges, sizeof(std::pair<int, int>));
  all[0].reserve(edges);
  for (std::size_t label = 0; label < labels; ++label) {
    all[0].insert(all[0].end(), edgesByLabel[label].begin(), edgesByLabel[label].end());
  }
  LabelComponents components(V, std::move(all));
  components.AddLabel(0);
  return components.Components() <= 1;
}

std::uint64_t GreedyBytes(int V, int L, std::uint64_t edges) {
  const std::uint64_t labels = L > 0 ? static_cast<std::uint64_t>(L) : 0;
  const std::uint64_t vertices = V > 0 ? static_cast<std::uint64_t>(V) : 0;
  // A list node holds two links and the label.
  const std::uint64_t node = HeapBlockBytes(2 * sizeof(void*) + sizeof(int));
  // The edge lists twice: the component counter's copy and the open edges of the trials.
  const std::uint64_t perLabel = 2 * sizeof(EdgesByLabel::value_type) + node + sizeof(TrialRecord) +
                                 sizeof(CandidateList::iterator);
  const std::uint64_t perVertex = 2 * sizeof(int) + sizeof(int) + sizeof(std::uint64_t);
  return labels * perLabel + vertices * perVertex + 2 * edges * sizeof(std::pair<int, int>);
}

std::vector<int> RunGreedy(int V, int L, const EdgesByLabel& edgesByLabel, std::mt19937_64& engine,
                           std::uniform_real_distribution<double>& distribution) {
  return RunGreedyUntil(V, L, edgesByLabel, engine, distribution, {});
}

std::vector<int> RunGreedyUntil(int V, int L, const EdgesByLabel& edgesByLabel, std::mt19937_64& engine,
                                std::uniform_real_distribution<double>& distribution,
                                const std::function<bool()>& stop) {
  std::uint64_t edges = 0;
  for (const auto& list : edgesByLabel) edges += list.size();
  RequireMemory(GreedyBytes(V, L, edges), 1);
  CandidateList candidates = CreateLabelList(L);
  std::vector<int> chosen;
  LabelComponents current(V, edgesByLabel);
  TrialUnionFind merges(current.TouchedVertices());
  // Each candidate's edges that still join two different components, as pairs of
  // component representatives; edges inside a component can never merge again.
  EdgesByLabel open;
  open.reserve(static_cast<std::size_t>(current.Labels()));
  for (int label = 0; label < current.Labels(); ++label) open.push_back(current.EdgesOf(label));
  std::vector<TrialRecord> trials;
  trials.reserve(candidates.size());
  while (current.Components() > 1 && !candidates.empty() && !(stop && stop())) {
    trials.clear();
    for (auto candidate = candidates.begin(); candidate != candidates.end(); ++candidate) {
      auto& edges = open[*candidate];
      merges.StartTrial();
      int merged = 0;
      std::size_t kept = 0;
      for (const auto& [u, v] : edges) {
        const int a = current.Find(u);
        const int b = current.Find(v);
        if (a == b) continue;
        edges[kept++] = {a, b};
        if (merges.Merge(a, b)) ++merged;
      }
      edges.resize(kept);
      trials.emplace_back(candidate, current.Components() - merged);
    }
    const auto best = SelectBestLabel(trials, engine, distribution);
    const int label = *best;
    chosen.push_back(label);
    candidates.erase(best);
    // The label's open edges merge exactly what all of its edges merge.
    current.AddLabel(label);
    std::vector<std::pair<int, int>>().swap(open[label]);
  }
  return chosen;
}

}  // namespace mlst
