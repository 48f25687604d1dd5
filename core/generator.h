// Random instances of the minimum label spanning tree problem, reproducible from a seed:
// the classic random class (each vertex pair an edge with a fixed probability) and
// instances with a planted, known optimum.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mlst {

struct GeneratedEdge {
  int u = 0;
  int v = 0;
  int label = 0;
};

struct GeneratedInstance {
  int vertices = 0;
  int labels = 0;
  std::vector<GeneratedEdge> edges;  // in the order they are written
  int optimum = -1;                  // the planted optimum; -1 when not known
  std::vector<int> treeLabels;       // planted: the labels that carry the spanning tree, ascending
  std::vector<std::string> comments; // written as "c <text>" lines after the optimum, such as "density 0.2"
};

struct RandomOptions {
  int vertices = 0;
  int labels = 0;
  double density = 0.0;
  std::uint64_t seed = 0;
  bool connected = false;  // redraw until the whole instance is connected
  int maxTries = 100;      // draws allowed when `connected` is set
};

struct PlantedOptions {
  int vertices = 0;
  int labels = 0;
  int perLabel = 0;
  std::uint64_t seed = 0;
};

// A uniform integer in [0, n) for n >= 1, by rejection on whole engine outputs, so that
// the same seed gives the same numbers with every standard library.
std::uint64_t UniformBelow(std::mt19937_64& engine, std::uint64_t n);

// The fewest labels of `perLabel` edges each that can connect `vertices` vertices:
// ceil((vertices - 1) / perLabel), since every label lowers the component count by at
// most its edge count.
std::int64_t PlantedOptimum(std::int64_t vertices, std::int64_t perLabel);

// Each pair u < v, in order, becomes an edge with probability `density`, its label
// uniform in 0..labels-1. Returns a one-line message instead when the options make no
// sense or no connected draw was found within `maxTries`.
std::optional<std::string> GenerateRandom(const RandomOptions& options, GeneratedInstance& instance);

// Every label gets exactly `perLabel` edges without self-loops; PlantedOptimum() randomly
// chosen labels together carry a random spanning tree, so that this count is the
// optimum. Returns a one-line message instead when the options make no sense.
std::optional<std::string> GeneratePlanted(const PlantedOptions& options, GeneratedInstance& instance);

}  // namespace mlst
