// The population of the evolutionary search and its acceptance by dominance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "evolutionary/trajectory.h"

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
};

// One iteration: parent draw, mutation with p = 1/L per entry, evaluation, admission,
// new best; advances `iteration`. Returns whether the best improved on the last
// reported values, in which case those become the best's.
bool RunEvolutionaryIteration(EvolutionarySearch& search, std::mt19937_64& engine);
