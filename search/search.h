// Local search for a small connecting label set: a randomised greedy construction, then
// a variable neighbourhood search over sets one label smaller than the best one found,
// which minimises their component count by drop-and-repair swaps until it reaches 1.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/components.h"
#include "core/instance.h"
#include "mlst/mlst.h"
#include "search/incremental.h"

namespace mlst {

// A label set with constant-time membership, insertion, removal and uniform draw.
class LabelSet {
 public:
  explicit LabelSet(int L) : position_(L > 0 ? L : 0, -1) {}
  bool Contains(int label) const { return position_[label] >= 0; }
  void Insert(int label);
  void Erase(int label);
  void Assign(const std::vector<int>& labels);
  const std::vector<int>& Members() const { return members_; }
  int Size() const { return static_cast<int>(members_.size()); }

 private:
  std::vector<int> members_;
  std::vector<int> position_;  // index in members_, -1 outside
};

// Asked between two steps of a long piece of work: true ends it early, with what it
// holds. An empty one never stops.
using StopNow = std::function<bool()>;

// The randomised greedy construction: labels added one at a time, each the one whose
// edges leave the fewest components, ties drawn at random. The instance must be
// connectable. One choice scans every label's edges, which on a large instance takes a
// while, so `stop` is asked before each; once it says yes, the labels chosen so far are
// completed by every other label that still merges components, in increasing order: a
// connecting set, however large, is at hand from the first moment.
std::vector<int> ConstructGreedy(int V, int L, const EdgesByLabel& edgesByLabel, std::mt19937_64& engine,
                                 const StopNow& stop = {});

// The neighbourhoods below evaluate their moves on an IncrementalEvaluator that holds
// the set they work on; where a LabelSet is passed too, it holds the same labels (its
// order is the one the draws read).

// Neighbourhood "drop redundant": `labels` becomes the evaluator's set, and every label
// whose removal keeps the set's component count (a connecting set stays connecting)
// leaves both, in random order. Trades one component count per label without a bridge
// for a smaller set. `stop` is asked before each label; the set left then keeps its
// count but may hold redundant labels.
void DropRedundantLabels(IncrementalEvaluator& evaluator, std::vector<int>& labels, std::mt19937_64& engine,
                         const StopNow& stop = {});

// Neighbourhood "drop one": removes from `labels` and the evaluator the label whose
// removal leaves the fewest components, ties drawn at random. Trades one label for the
// fewest new components. Returns the new component count; `labels` must not be empty.
// Once `stop` (asked before each count) says yes, the best label counted so far goes.
int DropLeastLossLabel(IncrementalEvaluator& evaluator, LabelSet& labels, std::mt19937_64& engine,
                       const StopNow& stop = {});

// Neighbourhood choice "which label to drop": draws `draws` labels of the set that are
// not tabu and returns the one with the fewest bridges. Trades a blind draw for one that
// is likely to cost few components.
int DrawDropCandidate(const LabelSet& labels, IncrementalEvaluator& evaluator, int draws,
                      const std::vector<long long>& tabuUntil, long long iteration, std::mt19937_64& engine);

// The result of a drop-and-repair evaluation.
struct SwapMove {
  int out = -1;         // the label dropped
  int in = -1;          // the outside label that repairs best, -1 when none may enter
  int components = 0;   // the component count after the swap (or after the drop alone)
};

// Neighbourhood "drop and repair": evaluates dropping `out` (the set stays as it is) and
// finds the outside label whose edges merge the most of the components left, ties drawn
// at random; labels whose tabu runs past `iteration` may not enter. Trades one label for
// one, keeping the size.
SwapMove BestRepairAfterDrop(IncrementalEvaluator& evaluator, int out, int L, const std::vector<long long>& tabuUntil,
                             long long iteration, std::mt19937_64& engine);

// Neighbourhood "best swap": drop and repair for every label of the set that is not
// tabu; returns the swap that leaves the fewest components, ties drawn at random (in is
// -1 when no swap is allowed), the set left as it is. Trades a full scan for the best
// move of the size.
SwapMove BestSwap(IncrementalEvaluator& evaluator, const LabelSet& labels, int L,
                  const std::vector<long long>& tabuUntil, long long iteration, std::mt19937_64& engine);

// Neighbourhood "ejection chain": `depth` drop-and-repair swaps in a row, each taken
// whatever it leaves, until the set connects. The first drop is drawn as a walk's
// (`draws` labels, the one with the fewest bridges); each later one is the label of
// the set with the fewest bridges, the one that the last entry made redundant or nearly
// so. A label that left in the chain may not come back and one that entered may not
// leave; labels whose tabu runs past `iteration` take no part. The labels of the chain
// are then tabu for `tenure` iterations. `labels` holds the evaluator's set. Returns the
// component count left. Trades the set's quality, as a shake does, for a new region
// that keeps the merges of the best repairs.
int EjectionChain(IncrementalEvaluator& evaluator, LabelSet& labels, int depth, int draws, int L,
                  std::vector<long long>& tabuUntil, long long iteration, int tenure, std::mt19937_64& engine);

// Neighbourhood "shake": replaces `strength` labels of the set drawn at random by as
// many outside labels drawn at random. Trades the set's quality for a new region.
void Shake(LabelSet& labels, int strength, int L, std::mt19937_64& engine);

// Neighbourhood "recombine": the labels of two connecting sets together (a connecting
// set, since each connects), their redundant labels dropped in random order, in
// increasing order; `stop` may cut the reduction short. Trades the two sets' regions for
// one that mixes them, some labels larger than either.
std::vector<int> Recombine(IncrementalEvaluator& evaluator, std::vector<int> a, std::vector<int> b,
                           std::mt19937_64& engine, const StopNow& stop = {});

// The best few distinct connecting sets found, kept for walks that start again. When
// the pool is full, a set larger than all its sets is refused; otherwise it enters and,
// among the largest, the set nearest to the others (by labels in one and not the other)
// leaves, so that the pool holds the smallest sets of regions apart.
class ElitePool {
 public:
  explicit ElitePool(std::size_t capacity) : capacity_(capacity) {}
  // Offers a set: a set that does not connect (counted by `whole`) or is already held
  // is refused. Returns whether the set is held now.
  bool Offer(std::vector<int> set, LabelComponents& whole);
  // In increasing order each.
  const std::vector<std::vector<int>>& Sets() const { return sets_; }

 private:
  std::size_t capacity_;
  std::vector<std::vector<int>> sets_;
};

// Answers whether the search ends now, given the iterations done and the best size.
using StopCheck = std::function<bool(long long iterations, int bestSize)>;
// Called with the iteration and the best set each time a smaller connecting set is found.
using ImprovementHook = std::function<void(long long iteration, const std::vector<int>& best)>;

// The most walks a run takes (parameters.threads), each holding its own copy of the
// set's state.
constexpr int kMostWalks = 1024;

// Improves `start`, a connecting set, until `shouldStop` says so or the lower bound is
// reached; returns the smallest connecting set found, in increasing order. The hook
// sees the start set, with its redundant labels dropped, as iteration 0.
// With parameters.threads > 1, walk 0 uses `engine` and the others seeds derived from
// it; `shouldStop` is then asked from every walk's thread at once (with that walk's
// iterations and best size) and must be safe for that. The walks run in rounds of
// parameters.exchange iterations without waiting for each other; the hook is called on
// the calling thread once every walk has passed a round, with the smallest set held at
// the round's end and the iteration of its walk at which it was found. The run ends
// with the first round in which a walk stopped or reached the lower bound.
std::vector<int> RunSearch(int V, int L, const EdgesByLabel& edgesByLabel, std::vector<int> start,
                           const SearchParameters& parameters, std::mt19937_64& engine,
                           const StopCheck& shouldStop, const ImprovementHook& onImprovement);

}  // namespace mlst
