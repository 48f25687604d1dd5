// One individual of the evolutionary search: a label set and its two objective values.
#pragma once

#include <vector>

#include "core/components.h"
#include "core/instance.h"

namespace mlst {

class Trajectory {
 public:
  // An individual for n labels: all entries 0, objectives not yet evaluated.
  explicit Trajectory(int n);

  // Sets ConComp and LabelsUsed from the current entries, on the instance's V vertices.
  void CalculatePerformance(int V, const EdgesByLabel& edgesByLabel);

  // As above, counting with the run's `components` instead of building them.
  void CalculatePerformance(LabelComponents& components);

  std::vector<int> LabelVector;  // entry i is 1 when label i is chosen, else 0
  int ConComp = -1;              // components at the last evaluation
  int LabelsUsed = -1;           // chosen labels at the last evaluation
};

}  // namespace mlst
