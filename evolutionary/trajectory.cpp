/*
 * Fills in an individual's two objective values with one count over its entries; changing
 * LabelVector afterwards leaves them stale until the next call.
 */
#include "evolutionary/trajectory.h"

namespace mlst {

Trajectory::Trajectory(int n) : LabelVector(n > 0 ? static_cast<std::size_t>(n) : 0, 0) {}

void Trajectory::CalculatePerformance(int V, const EdgesByLabel& edgesByLabel) {
  LabelComponents components(V, edgesByLabel);
  CalculatePerformance(components);
}

void Trajectory::CalculatePerformance(LabelComponents& components) {
  const LabelSetCount count = components.CountRow(LabelVector);
  ConComp = count.components;
  LabelsUsed = count.labels;
}

}  // namespace mlst
