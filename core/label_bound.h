// A lower bound on the number of labels of any connecting set, from each label's edges
// on their own.
#pragma once

#include "core/instance.h"

namespace mlst {

// Each label joins at most r_l components, where r_l is the vertex count minus the
// component count of its own edges (the size of a spanning forest of them), so a
// connecting set of V vertices has at least the fewest labels whose largest r_l add up
// to V - 1. Labels 0..L-1 of `edgesByLabel` (endpoints in 0..V-1) are counted; 0 when
// V <= 1.
int MergeCountLowerBound(int V, int L, const EdgesByLabel& edgesByLabel);

}  // namespace mlst
