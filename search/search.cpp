#include "search/search.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <atomic>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "greedy/greedy.h"
#include "core/components.h"
#include "core/label_bound.h"


namespace mlst {

// ---------------------------------------------------------------------------------------
// Recombination and the elite pool

std::vector<int> Recombine(IncrementalEvaluator& evaluator, std::vector<int> a, std::vector<int> b,
                           std::mt19937_64& engine, const StopNow& stop) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<int> set;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(set));
  set.erase(std::unique(set.begin(), set.end()), set.end());
  DropRedundantLabels(evaluator, set, engine, stop);
  std::sort(set.begin(), set.end());
  return set;
}

namespace {

// Labels in one sorted set and not the other.
std::size_t Distance(const std::vector<int>& a, const std::vector<int>& b) {
  std::size_t common = 0;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++common, ++i, ++j;
    }
  }
  return a.size() + b.size() - 2 * common;
}

}  // namespace

bool ElitePool::Offer(std::vector<int> set, LabelComponents& whole) {
  if (capacity_ == 0 || set.empty()) return false;
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  const auto largest = [&] {
    std::size_t size = 0;
    for (const auto& member : sets_) size = std::max(size, member.size());
    return size;
  };
  if (sets_.size() >= capacity_ && set.size() > largest()) return false;
  if (std::find(sets_.begin(), sets_.end(), set) != sets_.end()) return false;
  if (whole.CountLabels(set) > 1) return false;
  sets_.push_back(std::move(set));
  if (sets_.size() <= capacity_) return true;
  // Full: among the sets of the largest size, the one nearest to the rest leaves (the
  // newest among equals), so that the pool keeps sets of different regions.
  const std::size_t size = largest();
  std::size_t leaving = 0;
  std::size_t leavingNearest = 0;
  bool any = false;
  for (std::size_t i = 0; i < sets_.size(); ++i) {
    if (sets_[i].size() != size) continue;
    std::size_t nearest = std::numeric_limits<std::size_t>::max();
    for (std::size_t j = 0; j < sets_.size(); ++j) {
      if (j != i) nearest = std::min(nearest, Distance(sets_[i], sets_[j]));
    }
    if (!any || nearest <= leavingNearest) {
      leaving = i;
      leavingNearest = nearest;
      any = true;
    }
  }
  const bool kept = leaving + 1 != sets_.size();
  sets_.erase(sets_.begin() + static_cast<std::ptrdiff_t>(leaving));
  return kept;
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
        edgesByLabel_(edgesByLabel),
        parameters_(parameters),
        lowerBound_(lowerBound),
        engine_(engine),
        layout_(layout),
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
    DropRedundantLabels(Evaluator(), best_, engine_, stop);
    if (whole_.CountLabels(best_) > 1) best_ = std::move(start);
    std::sort(best_.begin(), best_.end());
    bestIteration_ = 0;
    base_ = best_;
  }

  // Takes a smaller connecting set found by another walk as its best.
  void Adopt(const std::vector<int>& best, long long foundAt) {
    best_ = best;
    base_ = best;
    bestIteration_ = foundAt;
    betterAt_ = lifeStart_ = iteration_;  // a start from the run's best
  }

  // Aims at one label fewer than the set the walk descends from: its least-loss subset.
  void AimBelowBest(const StopNow& stop) {
    shakesSinceAim_ = 0;
    current_.Assign(base_);
    Evaluator().Assign(current_.Members());
    currentComponents_ = DropLeastLossLabel(Evaluator(), current_, engine_, stop);
    Rehash();
    incumbent_.Assign(current_.Members());
    incumbentComponents_ = currentComponents_;
    componentsAtShake_ = currentComponents_;
    strength_ = 1;
    sinceBetter_ = 0;
    patience_ = std::max<long long>(parameters_.minPatience,
                                    static_cast<long long>(parameters_.patience) * current_.Size());
    std::fill(tabuUntil_.begin(), tabuUntil_.end(), 0);
    fullScan_ = static_cast<long long>(current_.Size()) * (V_ + edges_) <= parameters_.fullScan;
  }

  // One iteration: drop a label that may leave, repair with the best outside label.
  // Moves that do not add components are taken, so that the walk crosses plateaus; a
  // full scan moves even uphill, as a tabu search does.
  void Step() {
    ++iteration_;
    SwapMove move;
    if (fullScan_) {
      move = BestSwap(Evaluator(), current_, L_, tabuUntil_, iteration_, engine_);
    } else {
      const int out = DrawDropCandidate(current_, Evaluator(), parameters_.draws, tabuUntil_, iteration_, engine_);
      move = BestRepairAfterDrop(Evaluator(), out, L_, tabuUntil_, iteration_, engine_);
    }
    ++sinceBetter_;
    if (move.in >= 0 && (fullScan_ || move.components <= currentComponents_)) {
      const bool down = move.components < currentComponents_;
      current_.Erase(move.out);
      current_.Insert(move.in);
      evaluator_->Erase(move.out);
      evaluator_->Insert(move.in);
      hash_ ^= LabelKey(move.out) ^ LabelKey(move.in);
      // A step down is progress, unless the full scan, which climbs, comes back down to
      // a set it has reached that way before: a walk that climbs and steps down again
      // over the same sets is a cycle, and only a shake gets it out. A drawn move never
      // climbs, so it cannot cycle. A cycle is short, so the record of a long walk is
      // forgotten now and then to keep it small.
      if (reached_.size() >= kReachedRecord) reached_.clear();
      if (down && (!fullScan_ || reached_.insert(hash_).second)) sinceBetter_ = 0;
      tabuUntil_[move.out] = tabuUntil_[move.in] = iteration_ + parameters_.tabu;
      currentComponents_ = move.components;
    }
  }

  bool Connected() const { return currentComponents_ <= 1; }

  // The current set connects: reduced and counted as a whole, apart from the move
  // evaluation, it becomes the set the walk descends from, and the best set when it is
  // smaller (after a restart it may not be). Returns whether it became the best set. The
  // evaluator then holds the reduced set, not the current one, until the next aim.
  bool TakeImprovement(const StopNow& stop) {
    std::vector<int> found = current_.Members();
    DropRedundantLabels(Evaluator(), found, engine_, stop);
    return DescendFrom(std::move(found));
  }

  // Whether the walk has shaken so often without reaching a smaller set that it starts
  // again from a new construction.
  bool RestartDue() const { return parameters_.restart > 0 && shakesSinceAim_ >= parameters_.restart; }

  // The whole set rebuilt: a new randomised greedy construction, its redundant labels
  // dropped, becomes the set the walk descends from; the best set stays. Returns
  // whether the construction itself is smaller than the best set (then it is the best).
  bool Restart(const StopNow& stop) {
    std::vector<int> start = ConstructGreedy(V_, L_, edgesByLabel_, engine_, stop);
    DropRedundantLabels(Evaluator(), start, engine_, stop);
    lifeStart_ = iteration_;
    return DescendFrom(std::move(start));
  }

  // A reduced set, counted as a whole, becomes the set the walk descends from when it
  // connects, and the best set when it is also smaller. Returns whether it became the best.
  bool DescendFrom(std::vector<int> set) {
    std::sort(set.begin(), set.end());
    if (whole_.CountLabels(set) > 1) return false;
    base_ = set;
    betterAt_ = iteration_;
    if (set.size() >= best_.size()) return false;
    best_ = std::move(set);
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

  // The walk's shakes have stopped paying: the set it descends from has not changed for
  // `factor` times the iterations it took to find it since the walk's last start, and
  // for at least kLeastShakes patiences. Never in the full scan: there the tabu search
  // gets out by itself, and a walk that starts again loses the long walks that reach
  // the optimum of a small instance.
  bool Stagnant(double factor) const {
    if (fullScan_) return false;
    const long long still = iteration_ - betterAt_;
    const double spent = factor * static_cast<double>(betterAt_ - lifeStart_);
    return still >= kLeastShakes * patience_ && static_cast<double>(still) >= spent;
  }

  std::mt19937_64& Engine() { return engine_; }
  // The set the walk descends from: its best set since its last start.
  const std::vector<int>& Base() const { return base_; }

  // Starts again from the recombination of two elite sets: counted as a whole, it
  // becomes the set the walk descends from (and its best set if smaller), and the walk
  // aims below it; its iterations go on. Returns false, the walk going on as it was,
  // when `stop` cut the recombination short.
  bool StartFromUnion(const std::vector<int>& first, const std::vector<int>& second, const StopNow& stop) {
    std::vector<int> set = Recombine(Evaluator(), first, second, engine_, stop);
    if ((stop && stop()) || whole_.CountLabels(set) > 1) {
      Evaluator().Assign(current_.Members());  // the moves go on from the current set
      return false;
    }
    lifeStart_ = iteration_;
    DescendFrom(std::move(set));
    AimBelowBest(stop);
    return true;
  }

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
        std::max(2, static_cast<int>(parameters_.shake * static_cast<double>(incumbent_.Size())));
    strength_ = incumbentComponents_ < componentsAtShake_ ? 1 : strength_ % maxStrength + 1;
    componentsAtShake_ = incumbentComponents_;
    current_.Assign(incumbent_.Members());
    if (parameters_.chainDepth > 0 && !fullScan_ && shakesSinceAim_ % parameters_.chainEvery == 0) {
      // A chain at least as long as the random shake it replaces.
      Evaluator().Assign(current_.Members());
      currentComponents_ = EjectionChain(*evaluator_, current_, std::max(parameters_.chainDepth, strength_),
                                         parameters_.draws, L_, tabuUntil_, iteration_, parameters_.tabu, engine_);
      Rehash();
    } else {
      mlst::Shake(current_, strength_, L_, engine_);
      Rehash();
      Evaluator().Assign(current_.Members());
      currentComponents_ = evaluator_->Components();
    }
    sinceBetter_ = 0;
    ++shakesSinceAim_;
  }

 private:
  int V_;
  int L_;
  const EdgesByLabel& edgesByLabel_;
  SearchParameters parameters_;  // its own: walks of a portfolio differ
  int lowerBound_;
  std::mt19937_64& engine_;
  // Holds the current set; built on the walk's own thread when it first needs it, since
  // on a large instance that costs as much as many iterations.
  std::shared_ptr<const EdgeLayout> layout_;
  std::unique_ptr<IncrementalEvaluator> evaluator_;
  IncrementalEvaluator& Evaluator() {
    if (!evaluator_) evaluator_ = std::make_unique<IncrementalEvaluator>(layout_);
    return *evaluator_;
  }
  LabelComponents whole_;  // every set taken is counted as a whole
  long long edges_ = 0;

  std::vector<int> best_;
  // The connecting set the walk aims below: the best set, or after a restart the
  // smallest set of the walk since then.
  std::vector<int> base_;
  long long shakesSinceAim_ = 0;
  long long bestIteration_ = 0;
  long long iteration_ = 0;
  LabelSet current_;
  LabelSet incumbent_;  // the set of the current size with the fewest components
  int currentComponents_ = 0;
  int incumbentComponents_ = 0;
  int strength_ = 1;
  long long patience_ = 0;
  long long lifeStart_ = 0;  // the iteration of the walk's last start
  long long betterAt_ = 0;   // the walk's iteration when its best last changed
  static constexpr long long kLeastShakes = 16;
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
    if (walk.Done()) return WalkEnd::Done;  // a walk that started again may be at the bound
    walk.Step();
    if (walk.Connected()) {
      if (walk.TakeImprovement(stopNow)) onImprovement(walk.Iteration(), walk.Best());
      if (walk.Done()) return WalkEnd::Done;
      walk.AimBelowBest(stopNow);
      continue;
    }
    walk.KeepBestOfSize();
    if (!walk.PatienceRunOut()) continue;
    if (!walk.RestartDue()) {
      walk.Shake();
      continue;
    }
    if (walk.Restart(stopNow)) onImprovement(walk.Iteration(), walk.Best());
    if (walk.Done()) return WalkEnd::Done;
    walk.AimBelowBest(stopNow);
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

// What a walk on a thread of its own has done, for the thread that settles the rounds.
struct WalkRecord {
  struct Found {
    long long iteration = 0;          // of the walk, when it took the set
    long long reportedIteration = 0;  // as the run reports it (the finder's, for a set taken over)
    std::vector<int> set;
    bool start = false;  // the set the walk started again from
  };
  std::vector<Found> found;  // every set the walk held that was smaller than all before, in order
  std::vector<Found> life;   // the walk's best since its last start, each time it changed (from the last settled round)
  std::vector<int> offered;  // the last set offered to the pool
  long long rounds = 0;      // rounds the walk has finished
  long long stopped = 0;     // the round in which the stop rule or the lower bound ended it, 0 before
  bool done = false;         // the lower bound ended it
  std::vector<int> adopt;    // a set to take over at the end of the settled round, empty for none
  long long adoptFoundAt = 0;

  // The index of the last of `sets` held at the walk's iteration `iteration`.
  static std::size_t Last(const std::vector<Found>& sets, long long iteration) {
    std::size_t index = sets.size() - 1;
    while (index > 0 && sets[index].iteration > iteration) --index;
    return index;
  }
  const Found& HeldAt(long long iteration) const { return found[Last(found, iteration)]; }
};

// The parameters of walk `walk`: walk 0 has the run's own, so that it searches as one
// thread does, and with a portfolio the others take turns at fewer draws (a blinder
// walk), more draws (a greedier one) and stronger shakes, since walks that differ reach
// different regions and their recombinations more.
SearchParameters PortfolioParameters(const SearchParameters& parameters, int walk) {
  SearchParameters own = parameters;
  if (walk == 0 || parameters.portfolio == 0) return own;
  switch ((walk - 1) % 3) {
    case 0:
      own.draws = std::max(1, parameters.draws / 2);
      break;
    case 1:
      own.draws = parameters.draws > std::numeric_limits<int>::max() / 2 ? parameters.draws : 2 * parameters.draws;
      break;
    default:
      own.shake = std::min(1.0, 2 * parameters.shake);
      break;
  }
  return own;
}

// The elite pool as settled at the end of a round, for the walks that start again.
struct PoolVersion {
  long long round = 0;
  std::shared_ptr<const std::vector<std::vector<int>>> sets;
};

// A walk that starts again reads the pool as settled this many rounds before the round
// it has just finished, which the slowest walk has almost always passed: no waiting.
constexpr long long kPoolLag = 2;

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
    const SearchParameters mine = PortfolioParameters(parameters, static_cast<int>(walks.size()));
    walks.push_back(std::make_unique<Walk>(V, L, edgesByLabel, layout, whole, mine, lowerBound, own));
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
  if (count == 1) {
    first.AimBelowBest(stops.front());
    RunWalk(first, shouldStop, stops.front(), std::numeric_limits<long long>::max(), onImprovement);
    return first.Best();
  }

  // Several walks on threads of their own. Each walk's iterations fall into rounds of
  // the same length; after each round the smallest best set that any walk held at the
  // round's end (the lowest walk number among equals) becomes the run's and is reported,
  // and with --adopt a walk far enough behind takes it over. The walks never wait for
  // each other: each keeps the sets it found, with their iterations, and this thread
  // settles each round once every walk has passed it or stopped. The run ends with the
  // first round in which a walk stopped (by the stop rule or at the lower bound): the
  // walks still running are stopped then and count with the set they held at the end of
  // that round. So with an iteration budget what is reported depends only on the seeds
  // and the round boundaries, never on timing. Only a walk that may take the run's best
  // over waits, at the end of each round, for the round to be settled.
  const long long every = std::max<long long>(1, parameters.exchange);
  std::vector<WalkRecord> records(walks.size());
  for (std::size_t walk = 0; walk < walks.size(); ++walk) {
    records[walk].found.push_back({0, 0, walks[walk]->Best()});
    records[walk].life.push_back({0, 0, walks[walk]->Best()});
    records[walk].offered = walks[walk]->Best();
  }
  const bool pooled = parameters.recombine > 0 && parameters.pool > 0;
  LabelComponents poolCounter = whole;
  ElitePool pool(static_cast<std::size_t>(pooled ? parameters.pool : 0));
  pool.Offer(first.Best(), poolCounter);
  std::vector<PoolVersion> versions{{0, std::make_shared<const std::vector<std::vector<int>>>(pool.Sets())}};
  std::mutex mutex;
  std::condition_variable changed;
  long long settled = 0;          // rounds settled by this thread
  std::atomic<bool> over{false};  // the run's last round is settled: the walks end
  const StopCheck walkShouldStop = [&](long long iterations, int bestSize) {
    return over.load(std::memory_order_relaxed) || shouldStop(iterations, bestSize);
  };
  std::vector<StopNow> walkStops;
  for (const auto& walk : walks) {
    walkStops.emplace_back([&walkShouldStop, &own = *walk] {
      return walkShouldStop(own.Iteration(), static_cast<int>(own.Best().size()));
    });
  }
  std::vector<int> shared = first.Best();
  std::vector<std::thread> threads;
  for (std::size_t walk = 0; walk < walks.size(); ++walk) {
    threads.emplace_back([&, walk] {
      Walk& own = *walks[walk];
      WalkRecord& record = records[walk];
      const ImprovementHook keep = [&](long long iteration, const std::vector<int>& best) {
        const std::lock_guard<std::mutex> lock(mutex);
        record.found.push_back({iteration, iteration, best});
      };
      // Under the lock: the walk's best since its last start, as of its iteration now.
      const auto noteBase = [&](bool start) {
        if (!start && own.Base() == record.life.back().set) return;
        record.life.push_back({own.Iteration(), own.Iteration(), own.Base(), start});
      };
      // The first aim below the best costs as much as many iterations on a large
      // instance: each walk takes it on its own thread.
      own.AimBelowBest(walkStops[walk]);
      for (long long round = 1;; ++round) {
        const WalkEnd end = RunWalk(own, walkShouldStop, walkStops[walk], round * every, keep);
        std::unique_lock<std::mutex> lock(mutex);
        if (end != WalkEnd::Exchange) {
          if (!over.load()) record.stopped = round;
          record.done = end == WalkEnd::Done;
          changed.notify_all();
          return;
        }
        if (pooled) noteBase(false);
        // A walk that starts again does so before its round counts as finished, so
        // that the round's settlement sees the new start whenever it runs. Walk 0 is
        // the search on one thread, whatever the others do.
        if (walk > 0 && pooled && own.Stagnant(parameters.recombine)) {
          const long long as = std::max<long long>(0, round - kPoolLag);
          changed.wait(lock, [&] { return settled >= as || over.load(); });
          if (over.load()) return;
          std::size_t version = versions.size() - 1;
          while (version > 0 && versions[version].round > as) --version;
          const std::shared_ptr<const std::vector<std::vector<int>>> elites = versions[version].sets;
          if (elites->size() >= 2) {
            lock.unlock();
            const int count = static_cast<int>(elites->size());
            const int i = std::uniform_int_distribution<int>(0, count - 1)(own.Engine());
            const int j = (i + 1 + std::uniform_int_distribution<int>(0, count - 2)(own.Engine())) % count;
            const bool started = own.StartFromUnion((*elites)[static_cast<std::size_t>(i)],
                                                    (*elites)[static_cast<std::size_t>(j)], walkStops[walk]);
            lock.lock();
            if (started) {
              noteBase(true);
              if (own.Best().size() < record.found.back().set.size()) {
                record.found.push_back({own.Iteration(), own.Iteration(), own.Best()});
              }
            }
          }
        }
        record.rounds = round;
        changed.notify_all();
        if (parameters.adopt <= 0) continue;
        changed.wait(lock, [&] { return settled >= round || over.load(); });
        if (over.load()) return;
        if (record.adopt.empty()) continue;
        own.Adopt(record.adopt, record.adoptFoundAt);
        record.found.push_back({own.Iteration(), record.adoptFoundAt, record.adopt});
        if (pooled) noteBase(true);
        record.adopt.clear();
        lock.unlock();
        own.AimBelowBest(walkStops[walk]);
      }
    });
  }
  // The smallest of the sets `held` gives per record, the lowest walk number among equals.
  const auto smallestOf = [&](const auto& held) {
    std::size_t smallest = 0;
    for (std::size_t walk = 1; walk < records.size(); ++walk) {
      if (held(records[walk]).set.size() < held(records[smallest]).set.size()) smallest = walk;
    }
    return smallest;
  };
  for (long long round = 1;; ++round) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] {
      return std::all_of(records.begin(), records.end(),
                         [&](const WalkRecord& record) { return record.rounds >= round || record.stopped > 0; });
    });
    const auto atRoundEnd = [&](const WalkRecord& record) -> const WalkRecord::Found& {
      return record.HeldAt(round * every);
    };
    std::size_t smallest = smallestOf(atRoundEnd);
    WalkRecord::Found best = atRoundEnd(records[smallest]);
    const auto stoppedBy = [&](const WalkRecord& record) { return record.stopped > 0 && record.stopped <= round; };
    if (std::any_of(records.begin(), records.end(), stoppedBy)) {
      // A walk that the stop rule ended in a later round counts with its last set (a
      // time limit ends the walks at about the same moment, not in the same round),
      // unless a walk reached the bound: then every walk counts as of this round.
      const bool done = std::any_of(records.begin(), records.end(),
                                    [&](const WalkRecord& record) { return record.done && stoppedBy(record); });
      over = true;
      changed.notify_all();
      lock.unlock();
      for (std::thread& thread : threads) thread.join();
      const auto counted = [&](const WalkRecord& record) -> const WalkRecord::Found& {
        const bool last = done ? stoppedBy(record) : record.stopped > 0;
        return last ? record.found.back() : atRoundEnd(record);
      };
      best = counted(records[smallestOf(counted)]);
      if (best.set.size() >= shared.size()) return shared;
      onImprovement(best.reportedIteration, best.set);
      return best.set;
    }
    if (best.set.size() < shared.size()) {
      shared = best.set;
      lock.unlock();
      onImprovement(best.reportedIteration, shared);
      lock.lock();
    }
    if (pooled) {
      // Each walk's best since its last start as of the round's end is offered, in the
      // order of the walks, so that the pool depends on the seeds alone.
      bool grown = false;
      for (WalkRecord& record : records) {
        const std::size_t held = WalkRecord::Last(record.life, round * every);
        for (std::size_t i = 0; i <= held; ++i) {
          // The best of a life that ended in the round, and the best held at its end.
          if (i < held && !record.life[i + 1].start) continue;
          if (record.life[i].set == record.offered) continue;
          record.offered = record.life[i].set;
          grown = pool.Offer(record.offered, poolCounter) || grown;
        }
        record.life.erase(record.life.begin(), record.life.begin() + static_cast<std::ptrdiff_t>(held));
      }
      if (grown) versions.push_back({round, std::make_shared<const std::vector<std::vector<int>>>(pool.Sets())});
      // The versions that no walk can ask for any more: every walk still running asks
      // for the pool of a round at least its rounds - kPoolLag.
      long long oldest = round;
      for (const WalkRecord& record : records) {
        if (record.stopped == 0) oldest = std::min(oldest, record.rounds - kPoolLag);
      }
      std::size_t keep = versions.size() - 1;
      while (keep > 0 && versions[keep].round > oldest) --keep;
      versions.erase(versions.begin(), versions.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    if (parameters.adopt > 0) {
      for (WalkRecord& record : records) {
        if (atRoundEnd(record).set.size() < shared.size() + static_cast<std::size_t>(parameters.adopt)) continue;
        record.adopt = shared;
        record.adoptFoundAt = best.reportedIteration;
      }
    }
    settled = round;
    changed.notify_all();
  }
}

}  // namespace mlst