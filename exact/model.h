// The label-cover model of the minimum label spanning tree problem for CBC, and the
// pieces that keep CBC's branch and cut on it correct.
#pragma once

#include <vector>

#include "exact/separation.h"

class OsiClpSolverInterface;

namespace mlst {

// The model's starting rows, in the order BuildLabelCoverModel adds them.
struct StartingRows {
  std::vector<LabelCut> cuts;  // connectivity cuts known before the search
  std::vector<PartitionCut> partitions;  // partition inequalities known before the search
  int lowerBound = 0;          // a known lower bound on the number of labels
};

// Fills `solver` (empty) with the model
//   minimise    sum_l x_l
//   subject to  sum_{l in cut} x_l >= 1     for every starting cut
//               sum_l r_P(l) x_l >= |P| - 1  for every starting partition inequality
//               sum_l x_l >= lowerBound
//               x_l in {0, 1}               for every label l
// over `labels` columns, column l standing for label l.
void BuildLabelCoverModel(int labels, const StartingRows& rows, OsiClpSolverInterface& solver);

// The cuts to start from: the cut around every vertex, and those around the components
// that the prefixes of `greedyLabels` (a greedy run's labels in order of choice) leave,
// longest prefixes first, until there are about twice as many cuts as vertices.
// Duplicates are dropped. The partition into single vertices gives the rank
// inequality sum_l merges_l x_l >= V - 1.
StartingRows StartingCuts(CutFinder& finder, const std::vector<int>& greedyLabels);

// The columns at value 1/2 or more of a point of the model, one flag per column.
std::vector<char> ColumnsAtHalf(const double* x, int columns);

// The columns flagged in `chosen`, ascending.
std::vector<int> ChosenList(const std::vector<char>& chosen);

}  // namespace mlst
