// The population of the evolutionary search and its acceptance by dominance.
#pragma once

#include <cstddef>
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

// One uniform draw on [0, 1), one engine output.
double Draw(std::mt19937_64& engine);
