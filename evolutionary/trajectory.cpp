#include "evolutionary/trajectory.h"

#include <algorithm>

Trajectory::Trajectory(int n) : LabelVector(n > 0 ? static_cast<std::size_t>(n) : 0, 0) {}

void Trajectory::CalculatePerformance(int V, const EdgesByLabel& edgesByLabel) {
  ComponentCounter counter(V);
  CalculatePerformance(V, edgesByLabel, counter);
}

void Trajectory::CalculatePerformance(int V, const EdgesByLabel& edgesByLabel,
                                      ComponentCounter& counter) {
  counter.Reset(V);
  int used = 0;
  const std::size_t labels = std::min(LabelVector.size(), edgesByLabel.size());
  for (std::size_t i = 0; i < labels; ++i) {
    if (LabelVector[i] != 1) continue;
    counter.AddEdges(edgesByLabel[i]);
    ++used;
  }
  ConComp = counter.Components();
  LabelsUsed = used;
}
