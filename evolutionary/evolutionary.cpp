#include "evolutionary/evolutionary.h"

#include <algorithm>

bool Dominates(const Trajectory& a, const Trajectory& b) {
  return a.ConComp <= b.ConComp && a.LabelsUsed <= b.LabelsUsed &&
         (a.ConComp < b.ConComp || a.LabelsUsed < b.LabelsUsed);
}

bool IsYInArray(const Trajectory& individual, const Population& population) {
  for (const Trajectory& member : population) {
    if (member.ConComp == individual.ConComp && member.LabelsUsed == individual.LabelsUsed &&
        member.LabelVector == individual.LabelVector) {
      return true;
    }
  }
  return false;
}

std::size_t MinConCompPosition(const Population& population) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < population.size(); ++i) {
    if (population[i].ConComp < population[best].ConComp) best = i;
  }
  return best;
}

Trajectory GetMinConCompTrj(const Population& population) {
  return population[MinConCompPosition(population)];
}

bool AdmitChild(Population& population, const Trajectory& child) {
  for (const Trajectory& member : population) {
    if (Dominates(member, child)) return false;
  }
  population.erase(std::remove_if(population.begin(), population.end(),
                                  [&](const Trajectory& member) { return Dominates(child, member); }),
                   population.end());
  if (IsYInArray(child, population)) return false;
  population.push_back(child);
  return true;
}

double Draw(std::mt19937_64& engine) {
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}
