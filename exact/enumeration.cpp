#include "exact/enumeration.h"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "core/union_find.h"
#include "exact/state.h"

namespace mlst {

namespace {

class Search {
 public:
  Search(const CutGraph& graph, int k, const std::function<bool()>& stop)
      : graph_(graph), k_(k), stop_(stop), merged_(graph.vertices) {
    const int labels = graph.Labels();
    rank_.resize(labels);
    for (int label = 0; label < labels; ++label) {
      merged_.StartTrial();
      for (const auto& [u, v] : graph.edgesByLabel[label]) rank_[label] += merged_.Merge(u, v) ? 1 : 0;
    }
    order_.resize(labels);
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return rank_[a] > rank_[b]; });
    // prefix_[i] = the sum of the ranks of order_[0..i-1]: the most that labels from
    // position i on can merge, `remaining` of them, is prefix_[i + remaining] - prefix_[i].
    prefix_.assign(labels + 1, 0);
    for (int i = 0; i < labels; ++i) prefix_[i + 1] = prefix_[i] + rank_[order_[i]];
  }

  SmallSetSearch Run() {
    SmallSetSearch result;
    const int V = graph_.vertices;
    if (V <= 1) {
      result.outcome = SmallSetSearch::kFound;
      return result;
    }
    std::vector<int> single(V);
    std::iota(single.begin(), single.end(), 0);
    const Step step = Descend(single, V, 0);
    result.nodes = nodes_;
    if (step == kStop) return result;
    if (step == kConnected) {
      result.outcome = SmallSetSearch::kFound;
      result.labels = chosen_;
      std::sort(result.labels.begin(), result.labels.end());
    } else {
      result.outcome = SmallSetSearch::kNoSet;
    }
    return result;
  }

 private:
  enum Step { kExhausted, kConnected, kStop };

  // The most that `remaining` labels from position `from` on can merge.
  long long MostMerges(int from, int remaining) const {
    const int to = std::min<int>(from + remaining, static_cast<int>(order_.size()));
    return prefix_[to] - prefix_[from];
  }

  // The merges that `label` makes among the components `componentOf` (numbered 0..c-1).
  int Merges(int label, const std::vector<int>& componentOf, int enough) {
    merged_.StartTrial();
    int merges = 0;
    for (const auto& [u, v] : graph_.edgesByLabel[label]) {
      if (merged_.Merge(componentOf[u], componentOf[v]) && ++merges >= enough) break;
    }
    return merges;
  }

  // Extends chosen_ (whose edges leave `components` components, `componentOf` per
  // vertex) by labels from position `from` on.
  Step Descend(const std::vector<int>& componentOf, int components, int from) {
    const int remaining = k_ - static_cast<int>(chosen_.size());
    if (remaining <= 0) return kExhausted;
    const int labels = static_cast<int>(order_.size());
    for (int i = from; i < labels; ++i) {
      // Ranks decrease along order_, so once the next labels cannot merge enough, no
      // later start can either.
      if (MostMerges(i, remaining) < components - 1) return kExhausted;
      if ((++nodes_ & 4095) == 0 && stop_ && stop_()) return kStop;
      const int label = order_[i];
      if (remaining == 1) {
        if (rank_[label] < components - 1) return kExhausted;
        if (Merges(label, componentOf, components - 1) == components - 1) {
          chosen_.push_back(label);
          return kConnected;
        }
        continue;
      }
      const int merges = Merges(label, componentOf, components);
      if (merges == 0) continue;  // a superset of the same union comes later or never helps
      chosen_.push_back(label);
      if (merges == components - 1) return kConnected;
      // Number the new components (merged_ still holds this label's trial).
      std::vector<int> next(componentOf.size());
      std::vector<int> numberOf(components, -1);
      int count = 0;
      for (std::size_t vertex = 0; vertex < componentOf.size(); ++vertex) {
        int& number = numberOf[merged_.Find(componentOf[vertex])];
        if (number < 0) number = count++;
        next[vertex] = number;
      }
      const Step step = Descend(next, count, i + 1);
      if (step != kExhausted) return step;
      chosen_.pop_back();
    }
    return kExhausted;
  }

  const CutGraph& graph_;
  const int k_;
  const std::function<bool()>& stop_;
  TrialUnionFind merged_;
  std::vector<int> rank_;
  std::vector<int> order_;
  std::vector<long long> prefix_;
  std::vector<int> chosen_;
  std::int64_t nodes_ = 0;
};

}  // namespace

SmallSetSearch SearchSmallConnectingSet(const CutGraph& graph, int k, const std::function<bool()>& stop) {
  if (k < 0) return SmallSetSearch{SmallSetSearch::kNoSet, {}, 0};
  return Search(graph, k, stop).Run();
}

}  // namespace mlst

namespace mlst {

std::int64_t RaiseBoundBySmallSets(const std::shared_ptr<const CutGraph>& graph, BranchAndCutState& state,
                                   double seconds) {
  const auto until = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                              std::chrono::duration<double>(std::max(0.0, seconds)));
  const std::function<bool()> stop = [&] { return state.TimeIsUp() || SteadyClock::now() >= until; };
  CutFinder finder(graph);
  std::int64_t nodes = 0;
  while (!state.Closed() && !stop()) {
    const int k = state.Bound();
    const SmallSetSearch search = SearchSmallConnectingSet(*graph, k, stop);
    nodes += search.nodes;
    if (search.outcome == SmallSetSearch::kStopped) break;
    if (search.outcome == SmallSetSearch::kFound) {
      std::vector<char> chosen(graph->Labels(), 0);
      for (const int label : search.labels) chosen[label] = 1;
      // A set of at most k labels meets the bound k: the state is closed.
      if (finder.Components(chosen) <= 1) state.Offer(search.labels, "enumeration");
      break;
    }
    state.RaiseBound(k + 1.0);
    if (state.Bound() <= k) break;  // the state took no bound (a refused run)
  }
  return nodes;
}

}  // namespace mlst
