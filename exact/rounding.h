// Rounding a point of the model to a connecting set of columns, in time that grows with
// the edges, not with their product with the set's size.
#pragma once

#include <functional>
#include <vector>

#include "exact/separation.h"

namespace mlst {

// Tries the columns of `order` (which together connect the graph) one by one, in that
// order, and drops each whose removal leaves the others that remain connecting; the same
// set as testing them one after another, found by halving the list with a union-find that
// undoes its merges, so that each column's edges are merged about log |order| times. Once
// `stop` says yes the columns not yet tried stay. Returns the columns kept, ascending.
std::vector<int> DropRedundantColumns(const CutGraph& graph, const std::vector<int>& order,
                                      const std::function<bool()>& stop);

// Columns in decreasing value of `x` (one value per column, ties by column) until they
// connect the graph, then DropRedundantColumns from the lowest value up. Ascending.
std::vector<int> RoundToConnectingColumns(const CutGraph& graph, const std::vector<double>& x,
                                          const std::function<bool()>& stop);

}  // namespace mlst
