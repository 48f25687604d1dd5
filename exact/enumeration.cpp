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
  int threshold = 0;        // the least rank of a label that can be in a set below it
};

// The branching in the bitsets counts labels by the set bits of words, which a build
// for any x86-64 leaves to a library call; where the processor has the instruction,
// the loader picks a copy of the search step that uses it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define MLST_WITH_POPCNT __attribute__((target_clones("popcnt", "default")))
#else
#define MLST_WITH_POPCNT
#endif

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
    Ranks(levels_[0]);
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

  // rank_ (by position): each label's merges among the node's components. Contract fills
  // it for the child it builds; this is the same for the root.
  void Ranks(const Level& node) {
    const int labels = static_cast<int>(node.labels.size());
    for (int i = 0; i < labels; ++i) {
      trial_.StartTrial();
      int merges = 0;
      for (int e = node.begin[i]; e < node.begin[i + 1]; ++e) {
        merges += trial_.Merge(node.edges[e].first, node.edges[e].second) ? 1 : 0;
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

  // For each component, the labels (positions) of rank at least the node's threshold
  // with an edge leaving it: incidence_ from firstOf_[x] to firstOf_[x + 1], count_[x]
  // of them.
  void Incidence(const Level& node) {
    const int c = node.components;
    const int labels = static_cast<int>(node.labels.size());
    std::fill(count_.begin(), count_.begin() + c, 0);
    std::fill(lastLabel_.begin(), lastLabel_.begin() + c, -1);
    for (int i = 0; i < labels; ++i) {
      if (node.rank[i] < node.threshold) continue;
      for (int e = node.begin[i]; e < node.begin[i + 1]; ++e) {
        Count(node.edges[e].first, i);
        Count(node.edges[e].second, i);
      }
    }
    firstOf_[0] = 0;
    for (int x = 0; x < c; ++x) firstOf_[x + 1] = firstOf_[x] + count_[x];
    std::fill(count_.begin(), count_.begin() + c, 0);
    std::fill(lastLabel_.begin(), lastLabel_.begin() + c, -1);
    const auto place = [&](int component, int label) {
      if (lastLabel_[component] == label) return;
      lastLabel_[component] = label;
      incidence_[firstOf_[component] + count_[component]++] = label;
    };
    for (int i = 0; i < labels; ++i) {
      if (node.rank[i] < node.threshold) continue;
      for (int e = node.begin[i]; e < node.begin[i + 1]; ++e) {
        place(node.edges[e].first, i);
        place(node.edges[e].second, i);
      }
    }
    work_ += 2 * static_cast<std::int64_t>(node.edges.size());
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
  // ones marked tried and those below the node's threshold, with the child's ranks in
  // rank_. Returns false when its storage would pass the budget.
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
      for (int x = 0; x < c; ++x) componentOf_[x] = numberOf_[trial_.Find(x)];
      const int labels = static_cast<int>(parent.labels.size());
      for (int i = 0; i < labels; ++i) {
        if (i == position || tried_[parent.labels[i]] || parent.rank[i] < parent.threshold) continue;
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

  // The number of the cover's labels of rank at least `rank` (they come first).
  int AtLeast(long long rank) const {
    if (rank <= 0) return static_cast<int>(coverRank_.size());
    if (rank >= static_cast<long long>(atLeast_.size())) return 0;
    return atLeast_[static_cast<std::size_t>(rank)];
  }

  // The sum of the ranks of the first `count` allowed cover labels other than `beside`
  // (the largest ranks of the labels that may still be chosen).
  long long LargestAllowed(int count, int beside) const {
    long long sum = 0;
    for (std::size_t v = 0; v < labelWords_ && count > 0; ++v) {
      for (std::uint64_t bits = allowed_[v]; bits != 0 && count > 0; bits &= bits - 1) {
        const int j = static_cast<int>(v * 64 + __builtin_ctzll(bits));
        if (j == beside) continue;
        sum += coverRank_[j];
        --count;
      }
    }
    return sum;
  }

  // The last few labels of a node, without graphs below it: every component must be
  // touched (for a component, touching is leaving, as no edge stays inside one), so the
  // search branches on the untouched component with the fewest labels that can still be
  // chosen, each sibling leaving out the ones before it, over bitsets of the components
  // each label touches and of the labels touching each component. Only the node's labels
  // of rank at least its threshold take part, numbered by rank, largest first, so that
  // the labels whose rank can still make the merges needed are a prefix. A set that
  // touches everything is then checked to connect; one that does not while labels are
  // left goes on over every label that can still be chosen.
  Step Cover(const Level& node, int remaining) {
    const int c = node.components;
    const std::size_t words = (static_cast<std::size_t>(c) + 63) / 64;
    coverLabel_.clear();
    for (const int i : node.byRank) {
      if (node.rank[i] < node.threshold) break;
      coverLabel_.push_back(i);
    }
    const int m = static_cast<int>(coverLabel_.size());
    labelWords_ = (static_cast<std::size_t>(m) + 63) / 64;
    coverRank_.resize(m);
    touches_.assign(words * m, 0);
    labelsOf_.assign(labelWords_ * c, 0);
    for (int j = 0; j < m; ++j) {
      const int i = coverLabel_[j];
      coverRank_[j] = node.rank[i];
      std::uint64_t* row = touches_.data() + words * j;
      const std::uint64_t bit = std::uint64_t{1} << (j & 63);
      const std::size_t word = static_cast<std::size_t>(j) >> 6;
      for (int e = node.begin[i]; e < node.begin[i + 1]; ++e) {
        const auto [u, v] = node.edges[e];
        row[u >> 6] |= std::uint64_t{1} << (u & 63);
        row[v >> 6] |= std::uint64_t{1} << (v & 63);
        labelsOf_[labelWords_ * u + word] |= bit;
        labelsOf_[labelWords_ * v + word] |= bit;
      }
    }
    work_ += static_cast<std::int64_t>(node.edges.size());
    // Ranks are at most c - 1.
    atLeast_.assign(static_cast<std::size_t>(c) + 1, 0);
    for (int r = c, j = 0; r >= 0; --r) {
      while (j < m && coverRank_[j] >= r) ++j;
      atLeast_[r] = j;
    }
    allowed_.assign(labelWords_, 0);
    for (int j = 0; j < m; ++j) allowed_[j >> 6] |= std::uint64_t{1} << (j & 63);
    cover_.assign(words * (remaining + 1), 0);
    for (int x = 0; x < c; ++x) cover_[x >> 6] |= std::uint64_t{1} << (x & 63);
    eligible_.assign(labelWords_ * (remaining + 1), 0);
    candidates_.assign(labelWords_ * (remaining + 1), 0);
    last_.resize(labelWords_);
    picked_.clear();
    return CoverStep(node, remaining, 0);
  }

  // The first `prefix` bits of word v of a set of cover labels.
  static std::uint64_t PrefixWord(int prefix, std::size_t v) {
    const int bits = prefix - static_cast<int>(v * 64);
    return bits >= 64 ? ~std::uint64_t{0} : bits <= 0 ? 0 : (std::uint64_t{1} << bits) - 1;
  }

  // The last label after the picked ones, `need` merges still to make: the picked ones
  // alone when they touch everything, else one of the allowed labels of rank at least
  // the need that touch every component still untouched (the AND of their label sets,
  // which soon runs empty), checked to connect.
  Step LastLabel(const Level& node, const std::uint64_t* open, std::size_t words, long long need) {
    bool touched = true;
    for (std::size_t w = 0; w < words && touched; ++w) touched = open[w] == 0;
    if (touched && Connects(node)) {
      for (const int position : picked_) chosen_.push_back(node.labels[position]);
      return kConnected;
    }
    const int prefix = AtLeast(need);
    const std::size_t used = (static_cast<std::size_t>(prefix) + 63) / 64;
    std::uint64_t any = 0;
    for (std::size_t v = 0; v < used; ++v) any |= last_[v] = allowed_[v] & PrefixWord(prefix, v);
    for (std::size_t w = 0; w < words && any != 0; ++w) {
      for (std::uint64_t bits = open[w]; bits != 0 && any != 0; bits &= bits - 1) {
        const int x = static_cast<int>(w * 64 + __builtin_ctzll(bits));
        const std::uint64_t* of = labelsOf_.data() + labelWords_ * x;
        any = 0;
        for (std::size_t v = 0; v < used; ++v) any |= last_[v] &= of[v];
      }
    }
    if (any == 0) return kExhausted;
    for (std::size_t v = 0; v < used; ++v) {
      for (std::uint64_t bits = last_[v]; bits != 0; bits &= bits - 1) {
        const int j = static_cast<int>(v * 64 + __builtin_ctzll(bits));
        ++nodes_;
        if (Stopped()) return kStop;
        picked_.push_back(coverLabel_[j]);
        if (Connects(node)) {
          for (const int position : picked_) chosen_.push_back(node.labels[position]);
          return kConnected;
        }
        picked_.pop_back();
      }
    }
    return kExhausted;
  }

  // Below the cover's root with `merges` the sum of the picked labels' ranks.
  MLST_WITH_POPCNT Step CoverStep(const Level& node, int remaining, long long merges) {
    const int c = node.components;
    const std::size_t words = (static_cast<std::size_t>(c) + 63) / 64;
    const int t = static_cast<int>(picked_.size());
    const std::uint64_t* open = cover_.data() + words * t;
    if (remaining - t == 1) return LastLabel(node, open, words, c - 1 - merges);
    bool touched = true;
    for (std::size_t w = 0; w < words && touched; ++w) touched = open[w] == 0;
    if (touched && Connects(node)) {
      for (const int position : picked_) chosen_.push_back(node.labels[position]);
      return kConnected;
    }
    if (t == remaining) return kExhausted;
    const int left = remaining - t;
    const long long need = c - 1 - merges;
    // The labels still to choose must make the merges needed: by the largest ranks of
    // those allowed, all `left` of them, and a label can only be one of them when its
    // rank with the largest left - 1 of the others reaches the need.
    long long beside = 0, most = 0;
    {
      int count = left;
      for (std::size_t v = 0; v < labelWords_ && count > 0; ++v) {
        for (std::uint64_t bits = allowed_[v]; bits != 0 && count > 0; bits &= bits - 1) {
          const int rank = coverRank_[v * 64 + __builtin_ctzll(bits)];
          if (--count > 0) beside += rank;
          most += rank;
        }
      }
    }
    if (most < need) return kExhausted;
    const int prefix = AtLeast(need - beside);
    const std::size_t used = (static_cast<std::size_t>(prefix) + 63) / 64;
    std::uint64_t* eligible = eligible_.data() + labelWords_ * t;
    for (std::size_t v = 0; v < used; ++v) eligible[v] = allowed_[v] & PrefixWord(prefix, v);
    // The untouched component with the fewest labels that can still be chosen; none
    // left means no set; all touched, any of them.
    const std::uint64_t* from = eligible;
    if (!touched) {
      int fewest = -1, least = 0;
      for (std::size_t w = 0; w < words; ++w) {
        for (std::uint64_t bits = open[w]; bits != 0; bits &= bits - 1) {
          const int x = static_cast<int>(w * 64 + __builtin_ctzll(bits));
          const std::uint64_t* of = labelsOf_.data() + labelWords_ * x;
          int count = 0;
          for (std::size_t v = 0; v < used; ++v) count += __builtin_popcountll(of[v] & eligible[v]);
          if (count == 0) return kExhausted;
          if (fewest < 0 || count < least) {
            fewest = x;
            least = count;
          }
        }
      }
      std::uint64_t* candidates = candidates_.data() + labelWords_ * t;
      const std::uint64_t* of = labelsOf_.data() + labelWords_ * fewest;
      for (std::size_t v = 0; v < used; ++v) candidates[v] = of[v] & eligible[v];
      from = candidates;
    }
    // Largest rank first; once a label's rank with the largest of the others allowed
    // cannot make the need, no later one's can (see Descend).
    std::size_t marked = 0;
    Step step = kExhausted;
    bool done = false;
    for (std::size_t v = 0; v < used && !done; ++v) {
      for (std::uint64_t bits = from[v]; bits != 0; bits &= bits - 1) {
        const int j = static_cast<int>(v * 64 + __builtin_ctzll(bits));
        ++nodes_;
        if (Stopped()) {
          step = kStop;
          done = true;
          break;
        }
        if (coverRank_[j] + LargestAllowed(left - 1, j) < need) {
          done = true;
          break;
        }
        const std::uint64_t* row = touches_.data() + words * j;
        std::uint64_t* next = cover_.data() + words * (t + 1);
        for (std::size_t w = 0; w < words; ++w) next[w] = open[w] & ~row[w];
        allowed_[j >> 6] &= ~(std::uint64_t{1} << (j & 63));
        picked_.push_back(coverLabel_[j]);
        step = left == 2 ? LastLabel(node, next, words, need - coverRank_[j])
                         : CoverStep(node, remaining, merges + coverRank_[j]);
        if (step == kConnected) return step;  // chosen_ holds the set; nothing to restore
        picked_.pop_back();
        // The label stays out for the later siblings.
        triedList_.push_back(j);
        ++marked;
        if (step != kExhausted) {
          done = true;
          break;
        }
      }
    }
    for (; marked > 0; --marked) {
      const int j = triedList_.back();
      allowed_[j >> 6] |= std::uint64_t{1} << (j & 63);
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
  // component; rank_ holds its ranks).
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
    const std::size_t before = Footprint(node);
    node.rank.assign(rank_.begin(), rank_.begin() + labels);
    node.byRank.resize(labels);
    std::iota(node.byRank.begin(), node.byRank.end(), 0);
    std::stable_sort(node.byRank.begin(), node.byRank.end(), [&](int a, int b) { return rank_[a] > rank_[b]; });
    held_ += Footprint(node) - before;
    if (held_ > budget_) return kStop;
    // A label of a set merges at most its rank, each of the others at most theirs: a
    // label whose rank with the remaining - 1 largest others' cannot make the c - 1
    // merges is in no set below this node. Ranks only fall further down, so it stays out
    // of the whole subtree.
    long long beside = 0;
    for (int j = 0; j < remaining - 1 && j < labels; ++j) beside += node.rank[node.byRank[j]];
    node.threshold = static_cast<int>(std::max<long long>(0, c - 1 - beside));
    // The bitsets' first step makes the same choice as below, apart from the components
    // with pairwise disjoint labels.
    const std::size_t words = (static_cast<std::size_t>(c) + 63) / 64;
    const std::size_t labelWords = (static_cast<std::size_t>(labels) + 63) / 64;
    if (remaining <= bitsetLabels_ && words * labels + labelWords * c <= (std::size_t{1} << 22)) {
      return Cover(node, remaining);
    }
    // Every connecting set has a label leaving each component: branch over the labels
    // leaving the component with the fewest of them.
    Incidence(node);
    int fewest = 0;
    for (int x = 1; x < c; ++x) {
      if (count_[x] < count_[fewest]) fewest = x;
    }
    if (count_[fewest] == 0) return kExhausted;
    if (TooManyApart(c, remaining)) return kExhausted;
    const std::size_t unbranched = Footprint(node);
    node.branch.assign(incidence_.begin() + firstOf_[fewest], incidence_.begin() + firstOf_[fewest + 1]);
    held_ += Footprint(node) - unbranched;
    if (held_ > budget_) return kStop;
    // Larger merges first: found sets come sooner, and the later siblings, without them,
    // are pruned sooner.
    std::stable_sort(node.branch.begin(), node.branch.end(), [&](int a, int b) { return rank_[a] > rank_[b]; });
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
  std::vector<int> rank_, scratch_, count_, lastLabel_, firstOf_, numberOf_, componentOf_, order_, incidence_;
  // Cover: its labels (node positions), largest rank first, and their ranks; by rank r,
  // how many have rank r or more.
  std::vector<int> coverLabel_, coverRank_, atLeast_;
  // Cover: by label, the components it touches; per step, those untouched.
  std::vector<std::uint64_t> touches_, cover_;
  // Cover, over its labels: by component, those touching it; those neither picked nor
  // left out by a sibling; per step, those that can still be chosen and those branched
  // over; the candidates for the last label.
  std::vector<std::uint64_t> labelsOf_, allowed_, eligible_, candidates_, last_;
  std::size_t labelWords_ = 0;
  std::vector<int> picked_, triedList_;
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
    // tree moves these bounds little: it may go on for its longer budget. The last k
    // below the best set settles the instance either way (a smaller set, or the best
    // one proven), so that one may take all the time left.
    double budget = most;
    if (static_cast<int>(state.Best().size()) == k + 2) {
      budget = std::chrono::duration<double>(SteadyClock::now() - start).count() + state.Remaining();
    }
    until = std::max(until, at(std::max(0.0, budget)));
  }
  return nodes;
}

}  // namespace mlst
