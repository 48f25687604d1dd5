// The compact single-commodity flow model of the minimum label spanning tree problem,
// solved by CBC with its default settings: the baseline that the branch and cut of
// exact.h is measured against.
#pragma once

#include <vector>

#include "core/instance.h"

namespace mlst {

struct FlowResult {
  std::vector<int> labels;  // the best set found, ascending; empty when none
  int lowerBound = 0;
  bool proven = false;
};

// Builds and solves
//   minimise    sum_l x_l
//   subject to  sum_{a into v} f_a - sum_{a out of v} f_a = 1   for every v != 0
//               f_a <= (V - 1) x_{l(a)}                        for every arc a
//               f_a >= 0,  x_l in {0, 1}
// where each edge u-v with u != v of label l gives the arcs u->v and v->u, and vertex 0
// sends one unit to every other vertex. `seconds` > 0 limits the run.
FlowResult SolveFlowModel(int V, int L, const EdgesByLabel& edgesByLabel, double seconds);

// The value of the flow model's LP relaxation (x_l in [0, 1]): the root bound of the
// edge-based formulation, for comparison with the label-cover model's.
double FlowModelLpBound(int V, int L, const EdgesByLabel& edgesByLabel);

}  // namespace mlst
