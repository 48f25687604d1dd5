#include "search/search.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <unordered_set>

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
      << "/label min-patience=" << parameters.minimumPatience << " shake=" << parameters.maxShakeShare
      << " threads=" << parameters.threads << " exchange=" << parameters.exchangeEvery
      << " adopt=" << parameters.adoptBehind << "\n";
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
  if (parameters.threads < 1 || parameters.threads > 1024) return "The threads should be a whole number from 1 to 1024.";
  if (parameters.exchangeEvery < 1) return "The exchange interval should be a positive integer.";
  if (parameters.adoptBehind < 0) return "The adoption distance should be a non-negative integer.";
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
  int bestMerges = -1;
  int ties = 0;
  for (int label = 0; label < L; ++label) {
    if (label == out || evaluator.Contains(label) || tabuUntil[label] > iteration) continue;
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

namespace {

// One walk of the search: the best connecting set it knows, and the set of one label
// fewer that it works on (the current set), with what its moves and shakes remember.
// The steps are named as the method tells them: start, aim below the best, step,
// take an improvement, keep the best of the size, shake.
class Walk {
 public:
  Walk(int V, int L, const EdgesByLabel& edgesByLabel, const std::shared_ptr<const EdgeLayout>& layout,
       const LabelComponents& whole, const SearchParameters& parameters, int lowerBound, std::mt19937_64& engine)
      : V_(V),
        L_(L),
        parameters_(parameters),
        lowerBound_(lowerBound),
        engine_(engine),
        evaluator_(layout),
        whole_(whole),
        current_(L),
        incumbent_(L),
        tabuUntil_(static_cast<std::size_t>(L > 0 ? L : 0), 0) {
    for (const auto& list : edgesByLabel) edges_ += static_cast<long long>(list.size());
  }

  const std::vector<int>& Best() const { return best_; }
  // The iteration at which the best set was found (0 for the start).
  long long BestIteration() const { return bestIteration_; }
  long long Iteration() const { return iteration_; }
  // Nothing smaller can exist: the best set is at the lower bound (or empty).
  bool Done() const { return static_cast<int>(best_.size()) <= lowerBound_ || best_.empty(); }

  // Construct: the start, a connecting set, with its redundant labels dropped; checked
  // as a whole like every set found later (the start itself connects).
  void Start(std::vector<int> start, const StopNow& stop) {
    best_ = start;
    DropRedundantLabels(evaluator_, best_, engine_, stop);
    if (whole_.CountLabels(best_) > 1) best_ = std::move(start);
    std::sort(best_.begin(), best_.end());
    bestIteration_ = 0;
  }

  // Takes a smaller connecting set found by another walk as its best.
  void Adopt(const std::vector<int>& best, long long foundAt) {
    best_ = best;
    bestIteration_ = foundAt;
  }

  // Aims at one label fewer than the best set: its least-loss subset.
  void AimBelowBest(const StopNow& stop) {
    current_.Assign(best_);
    evaluator_.Assign(current_.Members());
    currentComponents_ = DropLeastLossLabel(evaluator_, current_, engine_, stop);
    Rehash();
    incumbent_.Assign(current_.Members());
    incumbentComponents_ = currentComponents_;
    componentsAtShake_ = currentComponents_;
    strength_ = 1;
    sinceBetter_ = 0;
    patience_ = std::max<long long>(parameters_.minimumPatience,
                                    static_cast<long long>(parameters_.patiencePerLabel) * current_.Size());
    std::fill(tabuUntil_.begin(), tabuUntil_.end(), 0);
    fullScan_ = static_cast<long long>(current_.Size()) * (V_ + edges_) <= parameters_.fullScanBelow;
  }

  // One iteration: drop a label that may leave, repair with the best outside label.
  // Moves that do not add components are taken, so that the walk crosses plateaus; a
  // full scan moves even uphill, as a tabu search does.
  void Step() {
    ++iteration_;
    SwapMove move;
    if (fullScan_) {
      move = BestSwap(evaluator_, current_, L_, tabuUntil_, iteration_, engine_);
    } else {
      const int out = DrawDropCandidate(current_, evaluator_, parameters_.dropDraws, tabuUntil_, iteration_, engine_);
      move = BestRepairAfterDrop(evaluator_, out, L_, tabuUntil_, iteration_, engine_);
    }
    ++sinceBetter_;
    if (move.in >= 0 && (fullScan_ || move.components <= currentComponents_)) {
      const bool down = move.components < currentComponents_;
      current_.Erase(move.out);
      current_.Insert(move.in);
      evaluator_.Erase(move.out);
      evaluator_.Insert(move.in);
      hash_ ^= LabelKey(move.out) ^ LabelKey(move.in);
      // A step down is progress, unless the full scan, which climbs, comes back down to
      // a set it has reached that way before: a walk that climbs and steps down again
      // over the same sets is a cycle, and only a shake gets it out. A drawn move never
      // climbs, so it cannot cycle. A cycle is short, so the record of a long walk is
      // forgotten now and then to keep it small.
      if (reached_.size() >= kReachedRecord) reached_.clear();
      if (down && (!fullScan_ || reached_.insert(hash_).second)) sinceBetter_ = 0;
      tabuUntil_[move.out] = tabuUntil_[move.in] = iteration_ + parameters_.tabuTenure;
      currentComponents_ = move.components;
    }
  }

  bool Connected() const { return currentComponents_ <= 1; }

  // The current set connects: reduced and counted as a whole, apart from the move
  // evaluation, it becomes the best set. Returns whether it was taken. The evaluator
  // then holds the reduced set, not the current one, until the next aim below the best.
  bool TakeImprovement(const StopNow& stop) {
    std::vector<int> found = current_.Members();
    DropRedundantLabels(evaluator_, found, engine_, stop);
    std::sort(found.begin(), found.end());
    if (whole_.CountLabels(found) > 1) return false;
    best_ = std::move(found);
    bestIteration_ = iteration_;
    return true;
  }

  // Keeps the current set when it is the best of its size so far.
  void KeepBestOfSize() {
    if (currentComponents_ <= incumbentComponents_) {
      incumbent_.Assign(current_.Members());
      incumbentComponents_ = currentComponents_;
    }
  }

  bool PatienceRunOut() const { return sinceBetter_ >= patience_; }

  // A fixed random key per label (a mix of its number, not a draw of the walk's
  // stream); a set's hash is the exclusive or of its labels' keys.
  static std::uint64_t LabelKey(int label) {
    std::uint64_t key = static_cast<std::uint64_t>(label) + 0x9e3779b97f4a7c15ULL;
    key = (key ^ (key >> 30)) * 0xbf58476d1ce4e5b9ULL;
    key = (key ^ (key >> 27)) * 0x94d049bb133111ebULL;
    return key ^ (key >> 31);
  }

  // Variable neighbourhood step: back to the best set of the size with labels replaced
  // at random. A shake that led nowhere better makes the next one stronger, up to the
  // largest strength, then it starts again from one label.
  void Shake() {
    const int maxStrength =
        std::max(2, static_cast<int>(parameters_.maxShakeShare * static_cast<double>(incumbent_.Size())));
    strength_ = incumbentComponents_ < componentsAtShake_ ? 1 : strength_ % maxStrength + 1;
    componentsAtShake_ = incumbentComponents_;
    current_.Assign(incumbent_.Members());
    ::Shake(current_, strength_, L_, engine_);
    Rehash();
    evaluator_.Assign(current_.Members());
    currentComponents_ = evaluator_.Components();
    sinceBetter_ = 0;
  }

 private:
  int V_;
  int L_;
  const SearchParameters& parameters_;
  int lowerBound_;
  std::mt19937_64& engine_;
  IncrementalEvaluator evaluator_;  // holds the current set
  LabelComponents whole_;  // every set taken is counted as a whole
  long long edges_ = 0;

  std::vector<int> best_;
  long long bestIteration_ = 0;
  long long iteration_ = 0;
  LabelSet current_;
  LabelSet incumbent_;  // the set of the current size with the fewest components
  int currentComponents_ = 0;
  int incumbentComponents_ = 0;
  int strength_ = 1;
  long long patience_ = 0;
  int componentsAtShake_ = 0;
  long long sinceBetter_ = 0;
  static constexpr std::size_t kReachedRecord = 1 << 16;
  std::uint64_t hash_ = 0;                    // of the current set
  std::unordered_set<std::uint64_t> reached_;  // sets reached by a step down, since the last shake

  // A new current set: its hash from scratch, and no set reached yet.
  void Rehash() {
    hash_ = 0;
    for (int label : current_.Members()) hash_ ^= LabelKey(label);
    reached_.clear();
  }
  std::vector<long long> tabuUntil_;
  bool fullScan_ = false;
};

// Why a stretch of a walk ended.
enum class WalkEnd { Stopped, Done, Exchange };

// Runs the walk's loop: step, then improve or shake, until the stop rule says so, the
// best set is at the lower bound, or the walk's iteration count reaches `exchangeAt`.
WalkEnd RunWalk(Walk& walk, const StopCheck& shouldStop, const StopNow& stopNow, long long exchangeAt,
              const ImprovementHook& onImprovement) {
  while (walk.Iteration() < exchangeAt) {
    if (shouldStop(walk.Iteration(), static_cast<int>(walk.Best().size()))) return WalkEnd::Stopped;
    walk.Step();
    if (walk.Connected()) {
      if (walk.TakeImprovement(stopNow)) onImprovement(walk.Iteration(), walk.Best());
      if (walk.Done()) return WalkEnd::Done;
      walk.AimBelowBest(stopNow);
      continue;
    }
    walk.KeepBestOfSize();
    if (walk.PatienceRunOut()) walk.Shake();
  }
  return WalkEnd::Exchange;
}

// A seed of its own for each further walk, from one draw of the caller's engine mixed
// with the walk's number; the draw is taken from a copy, so that walk 0 goes on with the
// caller's stream exactly as a run on one thread does.
std::vector<std::mt19937_64> WalkEngines(const std::mt19937_64& engine, int walks) {
  std::mt19937_64 copy = engine;
  const std::uint64_t draw = copy();
  std::vector<std::mt19937_64> engines;
  for (int walk = 1; walk < walks; ++walk) {
    std::seed_seq seeds{static_cast<std::uint32_t>(draw), static_cast<std::uint32_t>(draw >> 32),
                        static_cast<std::uint32_t>(walk)};
    engines.emplace_back(seeds);
  }
  return engines;
}

}  // namespace

std::vector<int> RunSearch(int V, int L, const EdgesByLabel& edgesByLabel, std::vector<int> start,
                           const SearchParameters& parameters, std::mt19937_64& engine,
                           const StopCheck& shouldStop, const ImprovementHook& onImprovement) {
  const LabelComponents whole(V, edgesByLabel);
  const auto layout = std::make_shared<const EdgeLayout>(V, edgesByLabel);
  const int lowerBound = MergeCountLowerBound(V, L, edgesByLabel);
  const int count = std::max(1, parameters.threads);
  std::vector<std::mt19937_64> engines = WalkEngines(engine, count);
  std::vector<std::unique_ptr<Walk>> walks;
  walks.push_back(std::make_unique<Walk>(V, L, edgesByLabel, layout, whole, parameters, lowerBound, engine));
  for (std::mt19937_64& own : engines) {
    walks.push_back(std::make_unique<Walk>(V, L, edgesByLabel, layout, whole, parameters, lowerBound, own));
  }
  // The reductions ask the same rule as the iterations, so that a large instance stops
  // within one count of its limit; a walk's best is the set being reduced at the start,
  // so a target is seen as soon as it is met.
  std::vector<StopNow> stops;
  for (const auto& walk : walks) {
    stops.emplace_back([&shouldStop, &own = *walk] {
      return shouldStop(own.Iteration(), static_cast<int>(own.Best().size()));
    });
  }

  Walk& first = *walks.front();
  first.Start(std::move(start), stops.front());
  onImprovement(0, first.Best());
  if (first.Done()) return first.Best();
  for (std::size_t walk = 1; walk < walks.size(); ++walk) walks[walk]->Adopt(first.Best(), 0);
  for (std::size_t walk = 0; walk < walks.size(); ++walk) walks[walk]->AimBelowBest(stops[walk]);

  if (count == 1) {
    RunWalk(first, shouldStop, stops.front(), std::numeric_limits<long long>::max(), onImprovement);
    return first.Best();
  }

  // Several walks on threads of their own, in rounds of the same number of iterations.
  // Between rounds, on this thread, the smallest best set (the lowest walk number among
  // equals) becomes the run's and is reported, and a walk that lags far enough behind
  // takes it over; so what each walk does depends only on the round boundaries and its
  // own seed, never on timing.
  std::vector<int> shared = first.Best();
  const ImprovementHook quiet = [](long long, const std::vector<int>&) {};
  const long long every = std::max<long long>(1, parameters.exchangeEvery);
  // A walk that took over a set aims below it on its own thread, at the start of the
  // next round: the reduction costs as much as many iterations.
  std::vector<char> adopted(walks.size(), 0);
  for (long long exchangeAt = every;; exchangeAt += every) {
    std::vector<WalkEnd> ends(walks.size(), WalkEnd::Exchange);
    std::vector<std::thread> threads;
    for (std::size_t walk = 0; walk < walks.size(); ++walk) {
      threads.emplace_back([&, walk] {
        if (adopted[walk]) walks[walk]->AimBelowBest(stops[walk]);
        ends[walk] = RunWalk(*walks[walk], shouldStop, stops[walk], exchangeAt, quiet);
      });
    }
    for (std::thread& thread : threads) thread.join();
    std::size_t smallest = 0;
    for (std::size_t walk = 1; walk < walks.size(); ++walk) {
      if (walks[walk]->Best().size() < walks[smallest]->Best().size()) smallest = walk;
    }
    if (walks[smallest]->Best().size() < shared.size()) {
      shared = walks[smallest]->Best();
      onImprovement(walks[smallest]->BestIteration(), shared);
    }
    // A walk that was stopped or reached the lower bound ends the run.
    if (std::all_of(ends.begin(), ends.end(), [](WalkEnd end) { return end == WalkEnd::Exchange; })) {
      for (std::size_t walk = 0; walk < walks.size(); ++walk) {
        adopted[walk] = parameters.adoptBehind > 0 &&
                        walks[walk]->Best().size() >= shared.size() + static_cast<std::size_t>(parameters.adoptBehind);
        if (adopted[walk]) walks[walk]->Adopt(shared, walks[smallest]->BestIteration());
      }
      continue;
    }
    return shared;
  }
}
