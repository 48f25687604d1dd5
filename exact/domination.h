// Label domination: label a is dominated by label b when every edge of a joins two
// vertices that the edges of b alone join. A connecting set that holds a stays
// connecting with b in a's place, so some optimum holds no dominated label.
#pragma once

#include <functional>
#include <vector>

#include "core/instance.h"

namespace mlst {

// For each label, the label that stands for it: the label itself when it is kept, else
// a kept label that dominates it. A label is left out when another label dominates it
// and is not dominated by it in turn, or dominates it both ways and has a lower number
// (of equal labels the lowest is kept). Self-loops join nothing; a label without an edge
// between two vertices is dominated by any label with one. `stop` is asked once a label;
// once it says yes the labels not yet looked at stand for themselves (every label does
// when it comes before the components of all labels are known): less is left out, all
// of it rightly.
std::vector<int> DominatingLabels(int V, const EdgesByLabel& edgesByLabel, const std::function<bool()>& stop = {});

}  // namespace mlst
