#include <algorithm>
#include <limits>
#include <random>

#include "core/components.h"
#include "greedy/greedy.h"
#include "search/search.h"

namespace mlst {

namespace {

// A uniform index below `count` (> 0).
int DrawBelow(std::mt19937_64& engine, int count) {
  return static_cast<int>(std::uniform_int_distribution<int>(0, count - 1)(engine));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and neighbourhoods

std::vector<int> ConstructGreedy(int V, int L, const EdgesByLabel& edgesByLabel, std::mt19937_64& engine,
                                 const StopNow& stop) {
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  std::vector<int> labels = RunGreedyUntil(V, L, edgesByLabel, engine, distribution, stop);
  LabelComponents counter(V, edgesByLabel);
  counter.Clear();
  for (int label : labels) counter.AddLabel(label);
  if (counter.Components() <= 1) return labels;
  std::vector<char> chosen(static_cast<std::size_t>(L), 0);
  for (int label : labels) chosen[label] = 1;
  for (int label = 0; label < L && counter.Components() > 1; ++label) {
    if (chosen[label]) continue;
    const int before = counter.Components();
    counter.AddLabel(label);
    if (counter.Components() < before) labels.push_back(label);
  }
  return labels;
}

void DropRedundantLabels(IncrementalEvaluator& evaluator, std::vector<int>& labels, std::mt19937_64& engine,
                         const StopNow& stop) {
  std::shuffle(labels.begin(), labels.end(), engine);
  evaluator.Assign(labels);
  const int components = evaluator.Components();
  for (std::size_t i = 0; i < labels.size() && !(stop && stop());) {
    // A label with a bridge cannot leave without splitting a component, so only the
    // others are counted. Each removal can turn edges of the rest into bridges.
    if (evaluator.Bridges(labels[i]) == 0 && evaluator.ComponentsWithout(labels[i]) <= components) {
      evaluator.Erase(labels[i]);
      labels.erase(labels.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

int DropLeastLossLabel(IncrementalEvaluator& evaluator, LabelSet& labels, std::mt19937_64& engine,
                       const StopNow& stop) {
  const int components = evaluator.Components();
  // Dropping a label adds at least its bridges as components: counting in order of
  // bridges can stop once no later label can tie the best.
  std::vector<int> order = labels.Members();
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return evaluator.Bridges(a) < evaluator.Bridges(b); });
  int best = -1;
  int bestComponents = 0;
  int ties = 0;
  for (int label : order) {
    if (best >= 0 && (components + evaluator.Bridges(label) > bestComponents || (stop && stop()))) break;
    const int left = evaluator.ComponentsWithout(label);
    if (best < 0 || left < bestComponents) {
      best = label;
      bestComponents = left;
      ties = 1;
    } else if (left == bestComponents && DrawBelow(engine, ++ties) == 0) {
      best = label;  // each of the tied labels ends up chosen with the same chance
    }
  }
  labels.Erase(best);
  evaluator.Erase(best);
  return bestComponents;
}

int DrawDropCandidate(const LabelSet& labels, IncrementalEvaluator& evaluator, int draws,
                      const std::vector<long long>& tabuUntil, long long iteration, std::mt19937_64& engine) {
  int out = -1;
  // A few extra attempts keep a set whose labels are nearly all tabu from stalling.
  for (long long attempt = 0, drawn = 0; attempt < 8LL * draws && drawn < draws; ++attempt) {
    const int label = labels.Members()[DrawBelow(engine, labels.Size())];
    if (tabuUntil[label] > iteration) continue;
    ++drawn;
    if (out < 0 || evaluator.Bridges(label) < evaluator.Bridges(out)) out = label;
  }
  return out >= 0 ? out : labels.Members()[DrawBelow(engine, labels.Size())];
}

SwapMove BestRepairAfterDrop(IncrementalEvaluator& evaluator, int out, int L, const std::vector<long long>& tabuUntil,
                             long long iteration, std::mt19937_64& engine) {
  SwapMove move;
  move.out = out;
  const int left = evaluator.ComponentsWithout(out);
  const std::vector<int>& mergesByLabel = evaluator.MergesByLabel();
  int bestMerges = -1;  // above kNotOutside: the labels of the set, `out` among them, never count
  int ties = 0;
  for (int label = 0; label < L; ++label) {
    const int merges = mergesByLabel[label];
    if (merges < bestMerges || tabuUntil[label] > iteration) continue;
    if (merges > bestMerges) {
      bestMerges = merges;
      move.in = label;
      ties = 1;
    } else if (merges == bestMerges && DrawBelow(engine, ++ties) == 0) {
      move.in = label;
    }
  }
  move.components = left - (bestMerges > 0 ? bestMerges : 0);
  return move;
}

SwapMove BestSwap(IncrementalEvaluator& evaluator, const LabelSet& labels, int L,
                  const std::vector<long long>& tabuUntil, long long iteration, std::mt19937_64& engine) {
  SwapMove best;
  int ties = 0;
  for (int out : labels.Members()) {
    if (tabuUntil[out] > iteration) continue;
    const SwapMove move = BestRepairAfterDrop(evaluator, out, L, tabuUntil, iteration, engine);
    if (move.in < 0) continue;
    if (best.in < 0 || move.components < best.components) {
      best = move;
      ties = 1;
    } else if (move.components == best.components && DrawBelow(engine, ++ties) == 0) {
      best = move;
    }
  }
  return best;
}

int EjectionChain(IncrementalEvaluator& evaluator, LabelSet& labels, int depth, int draws, int L,
                  std::vector<long long>& tabuUntil, long long iteration, int tenure, std::mt19937_64& engine) {
  int components = evaluator.Components();
  // The chain's labels are kept out of its later steps by a tabu that never runs out,
  // their own tabu set at the end.
  std::vector<int> moved;
  for (int step = 0; step < depth && components > 1 && labels.Size() > 0; ++step) {
    int out = -1;
    if (step == 0) {
      out = DrawDropCandidate(labels, evaluator, draws, tabuUntil, iteration, engine);
      if (tabuUntil[out] > iteration) break;
    } else {
      int ties = 0;
      for (int label : labels.Members()) {
        if (tabuUntil[label] > iteration) continue;
        const int bridges = evaluator.Bridges(label);
        if (out < 0 || bridges < evaluator.Bridges(out)) {
          out = label;
          ties = 1;
        } else if (bridges == evaluator.Bridges(out) && DrawBelow(engine, ++ties) == 0) {
          out = label;
        }
      }
      if (out < 0) break;
    }
    const SwapMove move = BestRepairAfterDrop(evaluator, out, L, tabuUntil, iteration, engine);
    if (move.in < 0) break;
    labels.Erase(move.out);
    labels.Insert(move.in);
    evaluator.Erase(move.out);
    evaluator.Insert(move.in);
    components = move.components;
    for (int label : {move.out, move.in}) {
      tabuUntil[label] = std::numeric_limits<long long>::max();
      moved.push_back(label);
    }
  }
  for (int label : moved) tabuUntil[label] = iteration + tenure;
  return components;
}

void Shake(LabelSet& labels, int strength, int L, std::mt19937_64& engine) {
  const int outside = L - labels.Size();
  strength = std::min({strength, labels.Size(), outside});
  std::vector<int> dropped;
  for (int i = 0; i < strength; ++i) {
    const int label = labels.Members()[DrawBelow(engine, labels.Size())];
    labels.Erase(label);
    dropped.push_back(label);
  }
  // Draws among the labels outside before the drops, so no dropped label comes back.
  for (int i = 0; i < strength;) {
    const int label = DrawBelow(engine, L);
    if (labels.Contains(label) || std::find(dropped.begin(), dropped.end(), label) != dropped.end()) continue;
    labels.Insert(label);
    ++i;
  }
}

}  // namespace mlst
