#include "exact/enumeration.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include "core/union_find.h"
#include "exact/state.h"

namespace mlst {

namespace {

// A node of the search is the graph contracted by its chosen labels: vertices are the
// components of their edges, and each label still allowed keeps the edges between two
// components (edges inside one never help again).
struct Level {
  int components = 0;
  std::vector<int> labels;  // the labels of the graph, in ascending order
  std::vector<int> begin;   // label i's edges are edges[begin[i] .. begin[i + 1])
  std::vector<std::pair<int, int>> edges;
  std::vector<int> branch;  // the labels (positions in `labels`) this node branches over
  std::vector<int> rank;    // by position: the merges of the label among the components
  std::vector<int> byRank;  // the positions, largest rank first
};

// The root's branches shared by the searches of several threads: each claims the next
// one not yet claimed, in order.
struct RootShare {
  std::atomic<int> next{0};
};

class Search {
 public:
  Search(const CutGraph& graph, int k, const std::function<bool()>& stop, int bitsetLabels,
         RootShare* share = nullptr)
      : k_(k),
        bitsetLabels_(bitsetLabels),
        stop_(stop),
        share_(share),
        trial_(graph.vertices),
        second_(graph.vertices) {
    const int V = graph.vertices;
    // A node at depth d has chosen d labels, at most k and at most all of them.
    levels_.resize(static_cast<std::size_t>(std::min(k, graph.Labels())) + 2);
    Level& root = levels_[0];
    root.components = V;
    for (int label = 0; label < graph.Labels(); ++label) {
      const auto& edges = graph.edgesByLabel[label];
      if (edges.empty()) continue;
      root.labels.push_back(label);
      root.begin.push_back(static_cast<int>(root.edges.size()));
      root.edges.insert(root.edges.end(), edges.begin(), edges.end());
    }
    root.begin.push_back(static_cast<int>(root.edges.size()));
    const std::size_t labels = root.labels.size();
    rank_.resize(labels);
    scratch_.resize(labels);
    markOf_.assign(labels, 0);
    tried_.assign(graph.Labels(), 0);
    count_.resize(V);
    lastLabel_.resize(V);
    firstOf_.resize(V + 1);
    numberOf_.resize(V);
    componentOf_.resize(V);
    order_.resize(V);
    incidence_.resize(2 * root.edges.size());
    everyLabel_.resize(labels);
    std::iota(everyLabel_.begin(), everyLabel_.end(), 0);
    // Levels below the root are built as the search goes down; their storage is capped so
    // that a deep search on a large graph stops (proving nothing) before memory runs out.
    budget_ = 4 * Footprint(root) + (std::size_t{1} << 24);
    held_ = Footprint(root);
  }

  SmallSetSearch Run() {
    SmallSetSearch result;
    if (levels_[0].components <= 1) {
      result.outcome = SmallSetSearch::kFound;
      return result;
    }
    RanksAndCounts(levels_[0]);
    const Step step = Descend(0);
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

  static std::size_t Footprint(const Level& level) {
    return level.edges.capacity() * sizeof(std::pair<int, int>) +
           (level.labels.capacity() + level.begin.capacity() + level.branch.capacity() + level.rank.capacity() +
            level.byRank.capacity()) * sizeof(int);
  }

  // Asks the stop after every 64 nodes or about a million edges looked at, whichever
  // comes first, so that the answer is never more than a few milliseconds late.
  bool Stopped() {
    if (++sinceAsked_ < 64 && work_ < nextAsk_) return false;
    sinceAsked_ = 0;
    nextAsk_ = work_ + (std::int64_t{1} << 20);
    return stop_ && stop_();
  }

  // What a node needs of each label before its prunes: rank_ (by position) its merges
  // among the components, count_ (by component) the labels leaving it. Contract fills
  // them for the child it builds; this is the same for the root.
  void RanksAndCounts(const Level& node) {
    const int labels = static_cast<int>(node.labels.size());
    std::fill(count_.begin(), count_.begin() + node.components, 0);
    std::fill(lastLabel_.begin(), lastLabel_.begin() + node.components, -1);
    for (int i = 0; i < labels; ++i) {
      trial_.StartTrial();
      int merges = 0;
      for (int e = node.begin[i]; e < node.begin[i + 1]; ++e) {
        const auto [u, v] = node.edges[e];
        merges += trial_.Merge(u, v) ? 1 : 0;
        Count(u, i);
        Count(v, i);
      }
      rank_[i] = merges;
    }
    work_ += static_cast<std::int64_t>(node.edges.size());
  }

  void Count(int component, int label) {
    if (lastLabel_[component] == label) return;
    lastLabel_[component] = label;
    ++count_[component];
  }

  // The most that `remaining` labels can merge: the sum of the largest ranks.
  long long MostMerges(int labels, int remaining) {
    std::copy(rank_.begin(), rank_.begin() + labels, scratch_.begin());
    const auto top = scratch_.begin() + std::min(remaining, labels);
    std::nth_element(scratch_.begin(), top == scratch_.begin() ? top : top - 1, scratch_.begin() + labels,
                     std::greater<int>());
    return std::accumulate(scratch_.begin(), top, 0LL);
  }

  // The most that `count` of the node's labels other than the one at `position` and those
  // tried can merge, by their ranks at the node.
  long long MostMergesBeside(const Level& node, int position, int count) const {
    long long sum = 0;
    for (std::size_t j = 0; j < node.byRank.size() && count > 0; ++j) {
      const int i = node.byRank[j];
      if (i == position || tried_[node.labels[i]]) continue;
      sum += node.rank[i];
      --count;
    }
    return sum;
  }

  // For each component, the labels (positions) with an edge leaving it, from count_:
  // incidence_ from firstOf_[x] to firstOf_[x + 1]. With `words`, also the bitset of
  // the components each label touches, into touches_.
  void Incidence(const Level& node, std::size_t words) {
    const int c = node.components;
    const int labels = static_cast<int>(node.labels.size());
    firstOf_[0] = 0;
    for (int x = 0; x < c; ++x) firstOf_[x + 1] = firstOf_[x] + count_[x];
    std::fill(count_.begin(), count_.begin() + c, 0);
    std::fill(lastLabel_.begin(), lastLabel_.begin() + c, -1);
    if (words > 0) touches_.assign(words * labels, 0);
    const auto place = [&](int component, int label) {
      if (lastLabel_[component] == label) return;
      lastLabel_[component] = label;
      incidence_[firstOf_[component] + count_[component]++] = label;
    };
    for (int i = 0; i < labels; ++i) {
      std::uint64_t* row = words > 0 ? touches_.data() + words * i : nullptr;
      for (int e = node.begin[i]; e < node.begin[i + 1]; ++e) {
        const auto [u, v] = node.edges[e];
        place(u, i);
        place(v, i);
        if (row) {
          row[u >> 6] |= std::uint64_t{1} << (u & 63);
          row[v >> 6] |= std::uint64_t{1} << (v & 63);
        }
      }
    }
    work_ += static_cast<std::int64_t>(node.edges.size());
  }

  // Whether more than `remaining` components have pairwise disjoint sets of labels
  // leaving them (each of them needs a label of its own), found greedily from the
  // components with the fewest labels.
  bool TooManyApart(int components, int remaining) {
    std::iota(order_.begin(), order_.begin() + components, 0);
    std::sort(order_.begin(), order_.begin() + components,
              [&](int a, int b) { return count_[a] != count_[b] ? count_[a] < count_[b] : a < b; });
    ++mark_;
    int apart = 0;
    for (int j = 0; j < components; ++j) {
      const int x = order_[j];
      bool free = true;
      for (int p = firstOf_[x]; p < firstOf_[x + 1] && free; ++p) free = markOf_[incidence_[p]] != mark_;
      if (!free) continue;
      if (++apart > remaining) return true;
      for (int p = firstOf_[x]; p < firstOf_[x + 1]; ++p) markOf_[incidence_[p]] = mark_;
    }
    return false;
  }

  // Builds the node below `node` that chooses the label at `position` and leaves out the
  // ones marked tried. Returns false when its storage would pass the budget.
  bool Contract(std::size_t depth, int position) {
    const Level& parent = levels_[depth];
    Level& child = levels_[depth + 1];
    const std::size_t before = Footprint(child);
    trial_.StartTrial();
    for (int e = parent.begin[position]; e < parent.begin[position + 1]; ++e) {
      trial_.Merge(parent.edges[e].first, parent.edges[e].second);
    }
    const int c = parent.components;
    std::fill(numberOf_.begin(), numberOf_.begin() + c, -1);
    int count = 0;
    for (int x = 0; x < c; ++x) {
      int& number = numberOf_[trial_.Find(x)];
      if (number < 0) number = count++;
    }
    child.components = count;
    child.labels.clear();
    child.begin.clear();
    child.edges.clear();
    if (count > 1) {
      // The child's ranks and counts on the way, while its edges are at hand.
      std::fill(count_.begin(), count_.begin() + count, 0);
      std::fill(lastLabel_.begin(), lastLabel_.begin() + count, -1);
      for (int x = 0; x < c; ++x) componentOf_[x] = numberOf_[trial_.Find(x)];
      const int labels = static_cast<int>(parent.labels.size());
      for (int i = 0; i < labels; ++i) {
        if (i == position || tried_[parent.labels[i]]) continue;
        const std::size_t start = child.edges.size();
        const int j = static_cast<int>(child.labels.size());
        second_.StartTrial();
        int merges = 0;
        for (int e = parent.begin[i]; e < parent.begin[i + 1]; ++e) {
          const int a = componentOf_[parent.edges[e].first];
          const int b = componentOf_[parent.edges[e].second];
          if (a == b) continue;
          child.edges.emplace_back(a, b);
          merges += second_.Merge(a, b) ? 1 : 0;
          Count(a, j);
          Count(b, j);
        }
        if (child.edges.size() == start) continue;
        rank_[j] = merges;
        child.labels.push_back(parent.labels[i]);
        child.begin.push_back(static_cast<int>(start));
      }
      child.begin.push_back(static_cast<int>(child.edges.size()));
      work_ += static_cast<std::int64_t>(parent.edges.size());
    }
    held_ += Footprint(child) - before;
    return held_ <= budget_;
  }

  // The last few labels of a node, without graphs below it: every component must be
  // touched (for a component, touching is leaving, as no edge stays inside one), so the
  // search branches on the untouched component with the fewest labels at the node, each
  // sibling leaving out the ones before it, over bitsets of the components each label
  // touches (touches_; order_ holds the components by count, rank_ the ranks). A set that
  // touches everything is then checked to connect; one that does not while labels are
  // left goes on over every label.
  Step Cover(const Level& node, int remaining) {
    const int c = node.components;
    const std::size_t words = (static_cast<std::size_t>(c) + 63) / 64;
    cover_.assign(words * (remaining + 1), 0);
    for (int x = 0; x < c; ++x) cover_[x >> 6] |= std::uint64_t{1} << (x & 63);
    picked_.clear();
    // The largest ranks of the node: the most that any t labels can merge.
    std::copy(rank_.begin(), rank_.begin() + node.labels.size(), scratch_.begin());
    const int top = std::min<int>(remaining, static_cast<int>(node.labels.size()));
    std::partial_sort(scratch_.begin(), scratch_.begin() + top, scratch_.begin() + node.labels.size(),
                      std::greater<int>());
    mostOf_.assign(remaining + 1, 0);
    for (int t = 0; t < top; ++t) mostOf_[t + 1] = mostOf_[t] + scratch_[t];
    for (int t = top; t < remaining; ++t) mostOf_[t + 1] = mostOf_[t];
    // By component, the labels touching it, and the labels not tried: the last label is
    // among those touching every component left.
    const int labels = static_cast<int>(node.labels.size());
    labelWords_ = (static_cast<std::size_t>(labels) + 63) / 64;
    labelsOf_.assign(labelWords_ * c, 0);
    for (int x = 0; x < c; ++x) {
      for (int p = firstOf_[x]; p < firstOf_[x + 1]; ++p) {
        labelsOf_[labelWords_ * x + (incidence_[p] >> 6)] |= std::uint64_t{1} << (incidence_[p] & 63);
      }
    }
    untried_.assign(labelWords_, 0);
    for (int i = 0; i < labels; ++i) untried_[i >> 6] |= std::uint64_t{1} << (i & 63);
    last_.resize(labelWords_);
    return CoverStep(node, remaining, 0);
  }

  // The last label: one of those that touch every component still untouched (the AND of
  // their label sets, which soon runs empty), checked to connect.
  Step LastLabel(const Level& node, const std::uint64_t* open, std::size_t words, long long merges) {
    std::copy(untried_.begin(), untried_.end(), last_.begin());
    for (std::size_t w = 0; w < words; ++w) {
      for (std::uint64_t bits = open[w]; bits != 0; bits &= bits - 1) {
        const int x = static_cast<int>(w * 64 + __builtin_ctzll(bits));
        const std::uint64_t* of = labelsOf_.data() + labelWords_ * x;
        std::uint64_t any = 0;
        for (std::size_t v = 0; v < labelWords_; ++v) any |= last_[v] &= of[v];
        if (any == 0) return kExhausted;
      }
    }
    const int c = node.components;
    for (std::size_t v = 0; v < labelWords_; ++v) {
      for (std::uint64_t bits = last_[v]; bits != 0; bits &= bits - 1) {
        const int i = static_cast<int>(v * 64 + __builtin_ctzll(bits));
        ++nodes_;
        if (Stopped()) return kStop;
        if (merges + rank_[i] < c - 1) continue;
        picked_.push_back(i);
        const bool connects = Connects(node);
        picked_.pop_back();
        if (connects) {
          for (const int position : picked_) chosen_.push_back(node.labels[position]);
          chosen_.push_back(node.labels[i]);
          return kConnected;
        }
      }
    }
    return kExhausted;
  }

  Step CoverStep(const Level& node, int remaining, long long merges) {
    const int c = node.components;
    const std::size_t words = (static_cast<std::size_t>(c) + 63) / 64;
    const int t = static_cast<int>(picked_.size());
    const std::uint64_t* open = cover_.data() + words * t;
    std::size_t w = 0;
    while (w < words && open[w] == 0) ++w;
    if (w == words || t == remaining) {
      if (w == words && Connects(node)) {
        for (const int position : picked_) chosen_.push_back(node.labels[position]);
        return kConnected;
      }
      if (t == remaining) return kExhausted;
    }
    const int left = remaining - t;
    if (left == 1 && w < words) return LastLabel(node, open, words, merges);
    // The untouched component with the fewest labels, or none: then any label.
    int fewest = -1;
    for (int j = 0; j < c && w < words; ++j) {
      const int x = order_[j];
      if (open[x >> 6] >> (x & 63) & 1) {
        fewest = x;
        break;
      }
    }
    const int* from = fewest >= 0 ? incidence_.data() + firstOf_[fewest] : everyLabel_.data();
    const int* to = fewest >= 0 ? incidence_.data() + firstOf_[fewest + 1] : everyLabel_.data() + node.labels.size();
    std::size_t marked = 0;
    Step step = kExhausted;
    for (const int* candidate = from; candidate != to && step == kExhausted; ++candidate) {
      const int i = *candidate;
      ++nodes_;
      if (Stopped()) {
        step = kStop;
        break;
      }
      const std::uint64_t* row = touches_.data() + words * i;
      // A picked label touches no untouched component, so it is only in the list of all.
      if (tried_[node.labels[i]] ||
          (fewest < 0 && std::find(picked_.begin(), picked_.end(), i) != picked_.end())) {
        continue;
      }
      // The set's ranks must reach the c - 1 merges needed.
      if (merges + rank_[i] + mostOf_[left - 1] < c - 1) continue;
      std::uint64_t* next = cover_.data() + words * (t + 1);
      for (std::size_t v = 0; v < words; ++v) next[v] = open[v] & ~row[v];
      picked_.push_back(i);
      step = CoverStep(node, remaining, merges + rank_[i]);
      picked_.pop_back();
      tried_[node.labels[i]] = 1;
      untried_[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
      triedList_.push_back(i);
      ++marked;
    }
    for (; marked > 0; --marked) {
      const int i = triedList_.back();
      tried_[node.labels[i]] = 0;
      untried_[i >> 6] |= std::uint64_t{1} << (i & 63);
      triedList_.pop_back();
    }
    return step;
  }

  // Whether the picked labels connect the node's components.
  bool Connects(const Level& node) {
    trial_.StartTrial();
    int merges = 0;
    for (const int i : picked_) {
      for (int e = node.begin[i]; e < node.begin[i + 1]; ++e) {
        merges += trial_.Merge(node.edges[e].first, node.edges[e].second) ? 1 : 0;
      }
      work_ += node.begin[i + 1] - node.begin[i];
    }
    return merges == node.components - 1;
  }

  // Searches the node at `depth` (chosen_ holds its labels; its graph has more than one
  // component; rank_ and count_ are its).
  Step Descend(std::size_t depth) {
    const int remaining = k_ - static_cast<int>(depth);
    if (remaining <= 0) return kExhausted;
    ++nodes_;
    if (Stopped()) return kStop;
    Level& node = levels_[depth];
    const int c = node.components;
    const int labels = static_cast<int>(node.labels.size());
    // The labels must merge the c components into one.
    if (MostMerges(labels, remaining) < c - 1) return kExhausted;
    if (remaining == 1) {  // one label merging everything: the prune above let it pass
      const int one = static_cast<int>(std::max_element(rank_.begin(), rank_.begin() + labels) - rank_.begin());
      chosen_.push_back(node.labels[one]);
      return kConnected;
    }
    // Every connecting set has a label leaving each component: branch over the labels
    // leaving the component with the fewest of them.
    int fewest = 0;
    for (int x = 1; x < c; ++x) {
      if (count_[x] < count_[fewest]) fewest = x;
    }
    if (count_[fewest] == 0) return kExhausted;
    const std::size_t words = (static_cast<std::size_t>(c) + 63) / 64;
    const std::size_t labelWords = (static_cast<std::size_t>(labels) + 63) / 64;
    const bool cover = remaining <= bitsetLabels_ && words * labels + labelWords * c <= (std::size_t{1} << 22);
    Incidence(node, cover ? words : 0);
    if (TooManyApart(c, remaining)) return kExhausted;
    const std::size_t before = Footprint(node);
    node.branch.assign(incidence_.begin() + firstOf_[fewest], incidence_.begin() + firstOf_[fewest + 1]);
    node.rank.assign(rank_.begin(), rank_.begin() + labels);
    node.byRank.resize(labels);
    held_ += Footprint(node) - before;
    if (held_ > budget_) return kStop;
    // Larger merges first: found sets come sooner, and the later siblings, without them,
    // are pruned sooner.
    std::stable_sort(node.branch.begin(), node.branch.end(), [&](int a, int b) { return rank_[a] > rank_[b]; });
    std::iota(node.byRank.begin(), node.byRank.end(), 0);
    std::stable_sort(node.byRank.begin(), node.byRank.end(), [&](int a, int b) { return rank_[a] > rank_[b]; });
    if (cover) return Cover(node, remaining);
    // Each sibling leaves out the ones before it: a set holding one of those was searched
    // in that one's subtree. Those labels are in no graph below this node's later
    // siblings, so one mark per label serves every depth. With a share, the root's
    // branches that other threads claimed are left out as if searched here.
    const bool shared = depth == 0 && share_ != nullptr;
    int claimed = shared ? share_->next.fetch_add(1) : 0;
    for (std::size_t index = 0; index < node.branch.size(); ++index) {
      const int position = node.branch[index];
      // A label's merges below this node are at most its merges here. The branch goes
      // down in rank and each sibling has fewer labels, so once the child's labels
      // cannot merge enough, no later one's can.
      if (node.rank[position] + MostMergesBeside(node, position, remaining - 1) < c - 1) break;
      if (!shared || static_cast<int>(index) == claimed) {
        if (shared) claimed = share_->next.fetch_add(1);
        if (!Contract(depth, position)) return kStop;
        chosen_.push_back(node.labels[position]);
        if (levels_[depth + 1].components <= 1) return kConnected;
        const Step step = Descend(depth + 1);
        if (step != kExhausted) return step;
        chosen_.pop_back();
      }
      tried_[node.labels[position]] = 1;
    }
    for (const int position : node.branch) tried_[node.labels[position]] = 0;
    return kExhausted;
  }

  const int k_;
  const int bitsetLabels_;
  const std::function<bool()>& stop_;
  RootShare* const share_;
  TrialUnionFind trial_;
  TrialUnionFind second_;
  std::vector<Level> levels_;
  // Scratch of one node at a time, sized for the root.
  std::vector<int> rank_, scratch_, everyLabel_, count_, lastLabel_, firstOf_, numberOf_, componentOf_, order_, incidence_;
  // Cover: by label, the components it touches; per step, those untouched.
  std::vector<std::uint64_t> touches_, cover_;
  // Cover: by component, the labels (positions) touching it; the labels not tried; the
  // candidates for the last label.
  std::vector<std::uint64_t> labelsOf_, untried_, last_;
  std::size_t labelWords_ = 0;
  std::vector<int> picked_, triedList_;
  std::vector<long long> mostOf_;
  std::vector<unsigned> markOf_;
  std::vector<char> tried_;  // by label: a sibling before the one searched, at some depth
  unsigned mark_ = 0;
  std::vector<int> chosen_;
  std::int64_t nodes_ = 0;
  std::int64_t work_ = 0;
  std::int64_t nextAsk_ = 0;
  int sinceAsked_ = 0;
  std::size_t budget_ = 0;
  std::size_t held_ = 0;
};

}  // namespace

SmallSetSearch SearchSmallConnectingSet(const CutGraph& graph, int k, const std::function<bool()>& stop,
                                        int bitsetLabels, int threads) {
  if (k < 0) return SmallSetSearch{SmallSetSearch::kNoSet, {}, 0};
  // Below the bitset depth the root does not branch over contracted graphs: one thread.
  if (threads <= 1 || k <= bitsetLabels) return Search(graph, k, stop, bitsetLabels).Run();
  // Each thread searches the root's branches it claims, the others' left out; a set
  // found or a search cut short ends them all. No set only once every branch is done.
  RootShare share;
  std::atomic<bool> over{false};
  const std::function<bool()> ask = [&] { return over.load() || (stop && stop()); };
  std::vector<SmallSetSearch> results(static_cast<std::size_t>(threads));
  {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        results[static_cast<std::size_t>(t)] = Search(graph, k, ask, bitsetLabels, &share).Run();
        if (results[static_cast<std::size_t>(t)].outcome != SmallSetSearch::kNoSet) over = true;
      });
    }
    for (std::thread& worker : workers) worker.join();
  }
  SmallSetSearch result;
  result.outcome = SmallSetSearch::kNoSet;
  for (const SmallSetSearch& one : results) {
    result.nodes += one.nodes;
    if (one.outcome == SmallSetSearch::kFound && result.outcome != SmallSetSearch::kFound) {
      result.outcome = SmallSetSearch::kFound;
      result.labels = one.labels;
    } else if (one.outcome == SmallSetSearch::kStopped && result.outcome == SmallSetSearch::kNoSet) {
      result.outcome = SmallSetSearch::kStopped;
    }
  }
  return result;
}

}  // namespace mlst

namespace mlst {

std::int64_t RaiseBoundBySmallSets(const std::shared_ptr<const CutGraph>& graph, BranchAndCutState& state,
                                   double seconds, double most, int threads) {
  const auto start = SteadyClock::now();
  const auto at = [&](double offset) {
    return start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(offset));
  };
  SteadyClock::time_point until = at(std::max(0.0, seconds));
  const std::function<bool()> stop = [&] { return state.TimeIsUp() || SteadyClock::now() >= until; };
  CutFinder finder(graph);
  std::int64_t nodes = 0;
  while (!state.Closed() && !stop()) {
    const int k = state.Bound();
    const SmallSetSearch search = SearchSmallConnectingSet(*graph, k, stop, kBitsetLabels, threads);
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
    // A search that proves bounds is at the k where its proofs take seconds, and the
    // tree moves these bounds little: it may go on for its longer budget.
    until = std::max(until, at(std::max(0.0, most)));
  }
  return nodes;
}

}  // namespace mlst
