// The first incumbent of the branch and cut: a greedy run on the model's columns that
// any stop interrupts with a connecting set in hand.
#pragma once

#include <functional>
#include <vector>

#include "exact/separation.h"

namespace mlst {

struct GreedyStart {
  std::vector<int> columns;  // in order of choice; they connect all vertices
  bool stopped = false;      // `stop` ended the choices; the rest completes the set
};

// Takes, one at a time, a column whose edges merge the most components. What a column
// merges never grows as components merge, so a count taken earlier bounds it from above
// and only the column on top of the queue is counted again (the lazy greedy); equal
// counts go to the lower column. Asks `stop` before each choice; once it says yes, the
// columns chosen so far are completed by every other column that still merges
// components, in increasing order. The graph's columns must connect its vertices.
GreedyStart RunGreedyStart(const CutGraph& graph, const std::function<bool()>& stop);

}  // namespace mlst
