// The population of the evolutionary search and its acceptance by dominance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "evolutionary/trajectory.h"
#include "core/draws.h"

namespace mlst {

// Members in order of admission; none dominates another, no two are identical.
using Population = std::vector<Trajectory>;

// Whether a is no worse than b in components and labels, and better in one of them.
bool Dominates(const Trajectory& a, const Trajectory& b);

// Whether a member has the same objective values and the same entries as `individual`.
bool IsYInArray(const Trajectory& individual, const Population& population);

// Position of the member with the fewest components, the first among equals.
std::size_t MinConCompPosition(const Population& population);

// A copy of the member with the fewest components, the first among equals.
Trajectory GetMinConCompTrj(const Population& population);

// Admits an evaluated child: discarded when a member dominates it; otherwise the
// members it dominates leave, and it is appended unless an identical member remains.
// Returns whether it was appended.
bool AdmitChild(Population& population, const Trajectory& child);

// The bytes of one individual of L labels, its heap block included.
std::uint64_t TrajectoryBytes(int L);

// One uniform draw on [0, 1), one engine output.
double Draw(std::mt19937_64& engine);

// Draws an individual for L labels: L draws, an entry is 1 when its draw is <= 0.5.
Trajectory DrawInitialIndividual(int L, std::mt19937_64& engine);

// The same individual from the same outputs of the block engine, decided without
// converting them.
Trajectory DrawInitialIndividual(int L, BlockEngine& engine);

// The flip decisions of one mutation of n entries: the positions whose draw is <= 1/n.
class MutationDraws {
 public:
  // Takes n outputs of `engine` and keeps the positions that flip, in increasing order.
  void Draw(std::size_t n, BlockEngine& engine);
  const std::vector<std::size_t>& Flips() const { return flips_; }

 private:
  std::size_t length_ = 0;  // the n that limit_ belongs to; 0 before the first draw
  std::uint64_t limit_ = 0;
  std::vector<std::size_t> flips_;
};

// Everything the search carries from one iteration to the next; it owns the instance's
// edges through its component counter.
struct EvolutionarySearch {
  // Evaluates `initial` on the V vertices of `edgesByLabel` (moved in by the program)
  // and makes it the whole population and the best.
  EvolutionarySearch(int V, EdgesByLabel edgesByLabel, Trajectory initial);

  LabelComponents components;
  Population population;
  Trajectory best{0};   // copy of the member with the fewest components
  Trajectory child{0};  // kept between iterations only to reuse its storage
  int reportedComponents = 0;  // the best's values at the last progress line
  int reportedLabels = 0;
  std::uint64_t iteration = 0;  // finished iterations
  MutationDraws mutation;       // scratch of the fast iteration
};

// One iteration: parent draw, mutation with p = 1/L per entry, evaluation, admission,
// new best; advances `iteration`. Returns whether the best improved on the last
// reported values, in which case those become the best's.
bool RunEvolutionaryIteration(EvolutionarySearch& search, std::mt19937_64& engine);

// The same iteration with the block engine: the same draws, decided on raw outputs, and
// the same search state afterwards for the same stream. It evaluates and admits only
// children whose admission is not known beforehand; the child's values are set either
// way.
bool RunEvolutionaryIteration(EvolutionarySearch& search, BlockEngine& engine);

}  // namespace mlst
