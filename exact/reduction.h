// The label reduction before the model is built: labels without an edge between two
// vertices never help, nor do dominated ones (see domination.h), so the model leaves
// them out and a huge label count with few edges costs nothing.
#pragma once

#include <functional>

#include "exact/column_map.h"
#include "core/instance.h"

namespace mlst {

struct ReducedLabels {
  ColumnMap columns;    // the instance's labels 0..min(L, lists)-1 and the model's columns
  EdgesByLabel edges;   // per column, the edges of the label it stands for
};

// Leaves out the labels without an edge between two vertices and, with `dominance`, the
// dominated ones; a dominated label maps to the column of the label that stands for it,
// one without such an edge to no column. `stop` cuts the domination short (see
// DominatingLabels).
ReducedLabels ReduceLabels(int V, int L, const EdgesByLabel& edgesByLabel, bool dominance,
                           const std::function<bool()>& stop = {});

}  // namespace mlst
