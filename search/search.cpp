#include "search/search.h"

#include <algorithm>
#include <functional>

#include "greedy/greedy.h"
#include "shared/components.h"
#include "shared/label_bound.h"

namespace {

// A uniform index below `count` (> 0).
int DrawBelow(std::mt19937_64& engine, int count) {
  return static_cast<int>(std::uniform_int_distribution<int>(0, count - 1)(engine));
}

}  // namespace

void PrintParameters(std::ostream& out, const SearchParameters& parameters) {
  out << "VNS tabu=" << parameters.tabuTenure << " draws=" << parameters.dropDraws
      << " full-scan=" << parameters.fullScanBelow << " patience=" << parameters.patiencePerLabel
      << "/label min-patience=" << parameters.minimumPatience << " shake=" << parameters.maxShakeShare << "\n";
}

std::string ParameterProblem(const SearchParameters& parameters) {
  if (parameters.tabuTenure < 0) return "The tabu tenure should be a non-negative integer.";
  if (parameters.dropDraws < 1) return "The draws per move should be a positive integer.";
  if (parameters.fullScanBelow < 0) return "The full-scan limit should be a non-negative integer.";
  if (parameters.patiencePerLabel < 0) return "The patience per label should be a non-negative integer.";
  if (parameters.minimumPatience < 1) return "The least patience should be a positive integer.";
  // Written so that nan is refused too.
  if (!(parameters.maxShakeShare > 0 && parameters.maxShakeShare <= 1)) {
    return "The shake share should be in the (0,1] range.";
  }
  return "";
}

// ---------------------------------------------------------------------------------------
// LabelSet

void LabelSet::Insert(int label) {
  if (position_[label] >= 0) return;
  position_[label] = static_cast<int>(members_.size());
  members_.push_back(label);
}

void LabelSet::Erase(int label) {
  const int index = position_[label];
  if (index < 0) return;
  const int last = members_.back();
  members_[index] = last;
  position_[last] = index;
  members_.pop_back();
  position_[label] = -1;
}

void LabelSet::Assign(const std::vector<int>& labels) {
  for (int label : members_) position_[label] = -1;
  members_.clear();
  for (int label : labels) Insert(label);
}

// ---------------------------------------------------------------------------------------
// MoveEvaluator

MoveEvaluator::MoveEvaluator(int V, const EdgesByLabel& edgesByLabel)
    : edgesByLabel_(edgesByLabel),
      V_(V > 0 ? V : 0),
      parent_(V_),
      component_(V_),
      trial_(V_) {}

int MoveEvaluator::Find(int vertex) {
  while (parent_[vertex] != vertex) {
    parent_[vertex] = parent_[parent_[vertex]];
    vertex = parent_[vertex];
  }
  return vertex;
}

int MoveEvaluator::ComponentsWithout(const std::vector<int>& labels, int skipped) {
  for (int vertex = 0; vertex < V_; ++vertex) parent_[vertex] = vertex;
  int components = V_;
  for (int label : labels) {
    if (label == skipped) continue;
    for (const auto& [u, v] : edgesByLabel_[label]) {
      const int a = Find(u);
      const int b = Find(v);
      if (a != b) {
        parent_[a] = b;
        --components;
      }
    }
  }
  for (int vertex = 0; vertex < V_; ++vertex) component_[vertex] = Find(vertex);
  return components;
}

int MoveEvaluator::Merges(int label) {
  trial_.StartTrial();
  int merges = 0;
  for (const auto& [u, v] : edgesByLabel_[label]) {
    const int a = component_[u];
    const int b = component_[v];
    if (a != b && trial_.Merge(a, b)) ++merges;
  }
  return merges;
}

// ---------------------------------------------------------------------------------------
// BridgeCounter

BridgeCounter::BridgeCounter(int V, int L, const EdgesByLabel& edgesByLabel)
    : edgesByLabel_(edgesByLabel),
      V_(V > 0 ? V : 0),
      bridges_(static_cast<std::size_t>(L > 0 ? L : 0), 0),
      start_(static_cast<std::size_t>(V_) + 1),
      order_(V_),
      low_(V_),
      next_(V_),
      parentEdge_(V_) {}

void BridgeCounter::Count(const std::vector<int>& labels) {
  edgeLabel_.clear();
  edgeEnds_.clear();
  std::fill(start_.begin(), start_.end(), 0);
  for (int label : labels) {
    bridges_[label] = 0;
    for (const auto& [u, v] : edgesByLabel_[label]) {
      if (u == v) continue;  // a loop is never a bridge
      edgeLabel_.push_back(label);
      edgeEnds_.emplace_back(u, v);
      ++start_[u + 1];
      ++start_[v + 1];
    }
  }
  for (int vertex = 0; vertex < V_; ++vertex) start_[vertex + 1] += start_[vertex];
  incidence_.assign(2 * edgeEnds_.size(), 0);
  std::copy(start_.begin(), start_.end() - 1, next_.begin());
  for (int edge = 0; edge < static_cast<int>(edgeEnds_.size()); ++edge) {
    incidence_[next_[edgeEnds_[edge].first]++] = edge;
    incidence_[next_[edgeEnds_[edge].second]++] = edge;
  }
  std::fill(order_.begin(), order_.end(), 0);
  std::copy(start_.begin(), start_.end() - 1, next_.begin());
  int time = 0;
  // Depth-first search without recursion. The edge to the parent is skipped by its id,
  // not by its endpoint, so that a parallel edge counts as a second way back.
  for (int root = 0; root < V_; ++root) {
    if (order_[root] != 0 || start_[root] == start_[root + 1]) continue;
    order_[root] = low_[root] = ++time;
    parentEdge_[root] = -1;
    stack_.assign(1, root);
    while (!stack_.empty()) {
      const int vertex = stack_.back();
      if (next_[vertex] < start_[vertex + 1]) {
        const int edge = incidence_[next_[vertex]++];
        if (edge == parentEdge_[vertex]) continue;
        const auto& [a, b] = edgeEnds_[edge];
        const int other = a == vertex ? b : a;
        if (order_[other] == 0) {
          order_[other] = low_[other] = ++time;
          parentEdge_[other] = edge;
          stack_.push_back(other);
        } else {
          low_[vertex] = std::min(low_[vertex], order_[other]);
        }
        continue;
      }
      stack_.pop_back();
      if (stack_.empty()) break;
      const int parent = stack_.back();
      low_[parent] = std::min(low_[parent], low_[vertex]);
      if (low_[vertex] > order_[parent]) ++bridges_[edgeLabel_[parentEdge_[vertex]]];
    }
  }
}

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

void DropRedundantLabels(MoveEvaluator& evaluator, BridgeCounter& bridges, std::vector<int>& labels,
                         std::mt19937_64& engine, const StopNow& stop) {
  std::shuffle(labels.begin(), labels.end(), engine);
  const int components = evaluator.ComponentsWithout(labels, -1);
  bridges.Count(labels);
  for (std::size_t i = 0; i < labels.size() && !(stop && stop());) {
    // A label with a bridge cannot leave without splitting a component, so only the
    // others are counted. Each removal can turn edges of the rest into bridges.
    if (bridges.Bridges(labels[i]) == 0 && evaluator.ComponentsWithout(labels, labels[i]) <= components) {
      labels.erase(labels.begin() + static_cast<std::ptrdiff_t>(i));
      bridges.Count(labels);
    } else {
      ++i;
    }
  }
}

int DropLeastLossLabel(MoveEvaluator& evaluator, BridgeCounter& bridges, LabelSet& labels,
                       std::mt19937_64& engine, const StopNow& stop) {
  const int components = evaluator.ComponentsWithout(labels.Members(), -1);
  bridges.Count(labels.Members());
  // Dropping a label adds at least its bridges as components: counting in order of
  // bridges can stop once no later label can tie the best.
  std::vector<int> order = labels.Members();
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return bridges.Bridges(a) < bridges.Bridges(b); });
  int best = -1;
  int bestComponents = 0;
  int ties = 0;
  for (int label : order) {
    if (best >= 0 && (components + bridges.Bridges(label) > bestComponents || (stop && stop()))) break;
    const int left = evaluator.ComponentsWithout(labels.Members(), label);
    if (best < 0 || left < bestComponents) {
      best = label;
      bestComponents = left;
      ties = 1;
    } else if (left == bestComponents && DrawBelow(engine, ++ties) == 0) {
      best = label;  // each of the tied labels ends up chosen with the same chance
    }
  }
  labels.Erase(best);
  return bestComponents;
}

int DrawDropCandidate(const LabelSet& labels, const BridgeCounter& bridges, int draws,
                      const std::vector<long long>& tabuUntil, long long iteration, std::mt19937_64& engine) {
  int out = -1;
  // A few extra attempts keep a set whose labels are nearly all tabu from stalling.
  for (long long attempt = 0, drawn = 0; attempt < 8LL * draws && drawn < draws; ++attempt) {
    const int label = labels.Members()[DrawBelow(engine, labels.Size())];
    if (tabuUntil[label] > iteration) continue;
    ++drawn;
    if (out < 0 || bridges.Bridges(label) < bridges.Bridges(out)) out = label;
  }
  return out >= 0 ? out : labels.Members()[DrawBelow(engine, labels.Size())];
}

SwapMove BestRepairAfterDrop(MoveEvaluator& evaluator, const LabelSet& labels, int out, int L,
                             const std::vector<long long>& tabuUntil, long long iteration,
                             std::mt19937_64& engine) {
  SwapMove move;
  move.out = out;
  const int left = evaluator.ComponentsWithout(labels.Members(), out);
  int bestMerges = -1;
  int ties = 0;
  for (int label = 0; label < L; ++label) {
    if (label == out || labels.Contains(label) || tabuUntil[label] > iteration) continue;
    const int merges = evaluator.Merges(label);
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

SwapMove BestSwap(MoveEvaluator& evaluator, const LabelSet& labels, int L, const std::vector<long long>& tabuUntil,
                  long long iteration, std::mt19937_64& engine) {
  SwapMove best;
  int ties = 0;
  // A copy: the evaluation reads the set while the loop walks over it.
  const std::vector<int> members = labels.Members();
  for (int out : members) {
    if (tabuUntil[out] > iteration) continue;
    const SwapMove move = BestRepairAfterDrop(evaluator, labels, out, L, tabuUntil, iteration, engine);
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

// ---------------------------------------------------------------------------------------
// The search

std::vector<int> RunSearch(int V, int L, const EdgesByLabel& edgesByLabel, std::vector<int> start,
                           const SearchParameters& parameters, std::mt19937_64& engine,
                           const StopCheck& shouldStop, const ImprovementHook& onImprovement) {
  MoveEvaluator evaluator(V, edgesByLabel);
  LabelComponents whole(V, edgesByLabel);  // every reported set is counted as a whole
  std::vector<int> best = start;
  BridgeCounter bridges(V, L, edgesByLabel);
  long long iteration = 0;
  // The reductions ask the same rule as the iterations, so that a large instance stops
  // within one count of its limit; `best` is the set being reduced, so a target is
  // seen as soon as it is met.
  const StopNow stopNow = [&] { return shouldStop(iteration, static_cast<int>(best.size())); };
  DropRedundantLabels(evaluator, bridges, best, engine, stopNow);
  // Checked as a whole like every set found later; the start itself connects.
  if (whole.CountLabels(best) > 1) best = std::move(start);
  std::sort(best.begin(), best.end());
  onImprovement(0, best);
  const int lowerBound = MergeCountLowerBound(V, L, edgesByLabel);

  LabelSet current(L);
  LabelSet incumbent(L);  // the set of the current size with the fewest components
  int currentComponents = 0;
  int incumbentComponents = 0;
  int strength = 1;
  long long patience = 0;
  int componentsAtShake = 0;
  long long sinceDecrease = 0;
  std::vector<long long> tabuUntil(static_cast<std::size_t>(L > 0 ? L : 0), 0);
  long long edges = 0;
  for (const auto& list : edgesByLabel) edges += static_cast<long long>(list.size());
  bool fullScan = false;
  bool bridgesStale = true;  // the counts describe another set than the current one

  // Aims at one label fewer than the best set: its least-loss subset.
  auto aimBelowBest = [&]() {
    current.Assign(best);
    currentComponents = DropLeastLossLabel(evaluator, bridges, current, engine, stopNow);
    incumbent.Assign(current.Members());
    incumbentComponents = currentComponents;
    componentsAtShake = currentComponents;
    strength = 1;
    sinceDecrease = 0;
    patience = std::max<long long>(parameters.minimumPatience,
                                   static_cast<long long>(parameters.patiencePerLabel) * current.Size());
    std::fill(tabuUntil.begin(), tabuUntil.end(), 0);
    bridgesStale = true;
    fullScan = static_cast<long long>(current.Size()) * (V + edges) <= parameters.fullScanBelow;
  };

  if (static_cast<int>(best.size()) <= lowerBound || best.empty()) return best;
  aimBelowBest();
  while (!shouldStop(iteration, static_cast<int>(best.size()))) {
    ++iteration;
    // Drop a label that may leave, repair with the best outside label; moves that do not
    // add components are taken, so that the walk crosses plateaus.
    SwapMove move;
    if (fullScan) {
      move = BestSwap(evaluator, current, L, tabuUntil, iteration, engine);
    } else {
      if (bridgesStale && parameters.dropDraws > 1) {
        bridges.Count(current.Members());
        bridgesStale = false;
      }
      const int out = DrawDropCandidate(current, bridges, parameters.dropDraws, tabuUntil, iteration, engine);
      move = BestRepairAfterDrop(evaluator, current, out, L, tabuUntil, iteration, engine);
    }
    ++sinceDecrease;
    // A full scan moves even uphill, as a tabu search does; a single draw only takes
    // moves that add no component.
    if (move.in >= 0 && (fullScan || move.components <= currentComponents)) {
      current.Erase(move.out);
      current.Insert(move.in);
      tabuUntil[move.out] = tabuUntil[move.in] = iteration + parameters.tabuTenure;
      currentComponents = move.components;
      bridgesStale = true;
    }

    if (currentComponents <= 1) {
      std::vector<int> found = current.Members();
      DropRedundantLabels(evaluator, bridges, found, engine, stopNow);
      std::sort(found.begin(), found.end());
      // Counted as a whole, apart from the move evaluation, before it is taken.
      if (whole.CountLabels(found) <= 1) {
        best = std::move(found);
        onImprovement(iteration, best);
      }
      if (static_cast<int>(best.size()) <= lowerBound || best.empty()) break;
      aimBelowBest();
      continue;
    }
    // Patience counts from the last set that beat the best of its size: a walk that
    // climbs and steps down again, over and over, gains nothing and must be shaken.
    if (currentComponents < incumbentComponents) sinceDecrease = 0;
    if (currentComponents <= incumbentComponents) {
      incumbent.Assign(current.Members());
      incumbentComponents = currentComponents;
    }
    if (sinceDecrease >= patience) {
      // Variable neighbourhood step: a shake that led nowhere better makes the next one
      // stronger, up to the largest strength, then it starts again from one label.
      const int maxStrength =
          std::max(2, static_cast<int>(parameters.maxShakeShare * static_cast<double>(incumbent.Size())));
      strength = incumbentComponents < componentsAtShake ? 1 : strength % maxStrength + 1;
      componentsAtShake = incumbentComponents;
      current.Assign(incumbent.Members());
      Shake(current, strength, L, engine);
      currentComponents = evaluator.ComponentsWithout(current.Members(), -1);
      sinceDecrease = 0;
      bridgesStale = true;
    }
  }
  return best;
}
