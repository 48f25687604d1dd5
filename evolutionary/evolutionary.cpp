#include "evolutionary/evolutionary.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/memory.h"

namespace mlst {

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
  RequireMemory(1, TrajectoryBytes(static_cast<int>(child.LabelVector.size())));
  population.push_back(child);
  return true;
}

std::uint64_t TrajectoryBytes(int L) {
  const std::uint64_t labels = L > 0 ? static_cast<std::uint64_t>(L) : 0;
  return sizeof(Trajectory) + HeapBlockBytes(labels * sizeof(int));
}

double Draw(std::mt19937_64& engine) {
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

namespace {

// Makes the best the population's member with the fewest components and advances
// `iteration`; returns whether the best improved on the reported values, which then
// become its own.
bool FinishIteration(EvolutionarySearch& search) {
  search.best = search.population[MinConCompPosition(search.population)];
  const bool improved = search.best.ConComp < search.reportedComponents ||
                        search.best.LabelsUsed < search.reportedLabels;
  if (improved) {
    search.reportedComponents = search.best.ConComp;
    search.reportedLabels = search.best.LabelsUsed;
  }
  ++search.iteration;
  return improved;
}

}  // namespace

Trajectory DrawInitialIndividual(int L, std::mt19937_64& engine) {
  // At most five individuals at once early in the run (the initial one, its copies as
  // member, best and child, the first admitted child), and the summary's label list,
  // which may grow to two individuals' worth.
  constexpr std::uint64_t kIndividuals = 7;
  RequireMemory(kIndividuals, TrajectoryBytes(L));
  Trajectory initial(L);
  for (int& entry : initial.LabelVector) {
    entry = 0;
    if (Draw(engine) <= 0.5) entry = 1;
  }
  return initial;
}

Trajectory DrawInitialIndividual(int L, BlockEngine& engine) {
  Trajectory initial(L);
  const std::uint64_t half = InclusionLimit(0.5);
  for (int& entry : initial.LabelVector) entry = engine() <= half ? 1 : 0;
  return initial;
}

void MutationDraws::Draw(std::size_t n, BlockEngine& engine) {
  flips_.clear();
  if (n == 0) return;
  if (n != length_) {
    limit_ = InclusionLimit(1.0 / static_cast<double>(n));
    length_ = n;
  }
  std::size_t position = 0;
  const std::uint64_t limit = limit_;
  engine.Take(n, [&](const std::uint64_t* outputs, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      if (outputs[k] <= limit) flips_.push_back(position + k);
    }
    position += count;
  });
}

EvolutionarySearch::EvolutionarySearch(int V, EdgesByLabel edgesByLabel, Trajectory initial)
    : components(V, std::move(edgesByLabel)), child(std::move(initial)) {
  child.CalculatePerformance(components);
  population.push_back(child);
  best = GetMinConCompTrj(population);
  reportedComponents = best.ConComp;
  reportedLabels = best.LabelsUsed;
}

bool RunEvolutionaryIteration(EvolutionarySearch& search, std::mt19937_64& engine) {
  Population& population = search.population;
  const auto parent =
      static_cast<std::size_t>(std::floor(Draw(engine) * static_cast<double>(population.size())));
  Trajectory& child = search.child;
  child = population[parent];  // assignment reuses the child's storage

  const std::size_t n = child.LabelVector.size();
  const double flip = 1.0 / static_cast<double>(n);
  // One draw per entry whatever is flipped, so that seeded runs stay in step.
  for (std::size_t j = 0; j < n; ++j) {
    if (Draw(engine) <= flip) child.LabelVector[j] = 1 - child.LabelVector[j];
  }
  child.CalculatePerformance(search.components);
  AdmitChild(population, child);
  return FinishIteration(search);
}

bool RunEvolutionaryIteration(EvolutionarySearch& search, BlockEngine& engine) {
  Population& population = search.population;
  const auto parent =
      static_cast<std::size_t>(std::floor(CanonicalDraw(engine()) * static_cast<double>(population.size())));
  Trajectory& child = search.child;
  child = population[parent];
  search.mutation.Draw(child.LabelVector.size(), engine);
  const std::vector<std::size_t>& flips = search.mutation.Flips();
  const auto counted = static_cast<std::size_t>(search.components.Labels());
  bool onlyAdds = true;
  int added = 0;
  for (std::size_t j : flips) {
    int& entry = child.LabelVector[j];
    onlyAdds = onlyAdds && entry == 0;
    entry = 1 - entry;
    if (j < counted) ++added;
  }
  // Two kinds of children change nothing when admitted, so they need no evaluation. A
  // copy of its parent is refused as identical. A child that only adds labels to a
  // parent with the fewest possible components (one, or none without vertices) keeps
  // that count with more labels, so its parent dominates it. Either way the population
  // and the best stay as they are.
  if (flips.empty()) {
    ++search.iteration;
    return false;
  }
  if (onlyAdds && child.ConComp <= 1) {
    child.LabelsUsed += added;
    ++search.iteration;
    return false;
  }
  child.CalculatePerformance(search.components);
  AdmitChild(population, child);
  return FinishIteration(search);
}

}  // namespace mlst
