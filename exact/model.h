// The label-cover model of the minimum label spanning tree problem for CBC, and the
// pieces that keep CBC's branch and cut on it correct.
#pragma once

#include <functional>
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
// over `labels` columns, column l standing for label l. `stop` is asked every few
// thousand rows: once it says yes the model is left unfinished and false returned.
bool BuildLabelCoverModel(int labels, const StartingRows& rows, OsiClpSolverInterface& solver,
                          const std::function<bool()>& stop = {});

// Within these, the cuts around the greedy prefixes' components are collected: the
// edges and labels looked at (a prefix costs all of both) and the labels their cuts
// hold, each at most this many or this many per edge of the model, whichever is more,
// so that their time and memory grow with the instance. Instances of a few thousand
// vertices stay below them.
constexpr long long kPrefixCutWork = 20'000'000;
constexpr long long kPrefixCutWorkPerEdge = 16;
constexpr long long kPrefixCutEntries = 2'000'000;
constexpr long long kPrefixCutEntriesPerEdge = 2;

// The cuts to start from: the cut around every vertex, and those around the components
// that the prefixes of `greedyLabels` (a greedy run's labels in order of choice) leave,
// longest prefixes first, until there are about twice as many cuts as vertices or the
// bounds above are reached. Duplicates are dropped; the cuts are in increasing order.
// The partition into single vertices gives the rank inequality
// sum_l merges_l x_l >= V - 1; lowerBound is the counting bound. `stop` is asked before
// each prefix; once it says yes no more are looked at.
StartingRows StartingCuts(CutFinder& finder, const std::vector<int>& greedyLabels,
                          const std::function<bool()>& stop = {});

// The columns at value 1/2 or more of a point of the model, one flag per column.
std::vector<char> ColumnsAtHalf(const double* x, int columns);

// The columns flagged in `chosen`, ascending.
std::vector<int> ChosenList(const std::vector<char>& chosen);

}  // namespace mlst
