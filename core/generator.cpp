#include "core/generator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <utility>

#include "core/components.h"
#include "core/memory.h"

namespace mlst {

std::uint64_t UniformBelow(std::mt19937_64& engine, std::uint64_t n) {
  // 2^64 mod n: outputs below it would make the low residues more likely.
  const std::uint64_t skip = (0 - n) % n;
  while (true) {
    const std::uint64_t x = engine();
    if (x >= skip) return x % n;
  }
}

std::int64_t PlantedOptimum(std::int64_t vertices, std::int64_t perLabel) {
  return (vertices - 1 + perLabel - 1) / perLabel;
}

namespace {

template <typename T>
void Shuffle(std::vector<T>& items, std::mt19937_64& engine) {
  for (std::size_t i = items.size(); i > 1; --i) {
    const auto j = static_cast<std::size_t>(UniformBelow(engine, i));
    std::swap(items[i - 1], items[j]);
  }
}

GeneratedEdge RandomEdgeWithoutLoop(int vertices, int label, std::mt19937_64& engine) {
  const int u = static_cast<int>(UniformBelow(engine, static_cast<std::uint64_t>(vertices)));
  int v = static_cast<int>(UniformBelow(engine, static_cast<std::uint64_t>(vertices - 1)));
  if (v >= u) ++v;
  return {u, v, label};
}

bool IsConnected(const GeneratedInstance& instance) {
  // Fewer than V - 1 edges cannot connect V vertices; a huge V then costs no memory.
  if (instance.edges.size() + 1 < static_cast<std::size_t>(instance.vertices)) return false;
  // Whether the whole instance is connected does not depend on the labels: count it as
  // one list of all its edges.
  EdgesByLabel all(1);
  RequireMemory(instance.edges.size(), sizeof(std::pair<int, int>));
  all[0].reserve(instance.edges.size());
  for (const GeneratedEdge& edge : instance.edges) all[0].emplace_back(edge.u, edge.v);
  LabelComponents components(instance.vertices, std::move(all));
  components.AddLabel(0);
  return components.Components() <= 1;
}

void DrawRandomEdges(const RandomOptions& options, std::size_t expected, std::mt19937_64& engine,
                     std::vector<GeneratedEdge>& edges) {
  edges.clear();
  edges.reserve(expected);
  const bool always = options.density >= 1.0;
  // An output below density * 2^64 happens with probability density; the product is
  // exact, so the threshold is the same on every platform.
  const auto threshold = always ? 0 : static_cast<std::uint64_t>(std::ldexp(options.density, 64));
  const auto labels = static_cast<std::uint64_t>(options.labels);
  // Density 0 gives no edge whatever is drawn.
  if (!always && threshold == 0) return;
  for (int u = 0; u < options.vertices; ++u) {
    for (int v = u + 1; v < options.vertices; ++v) {
      if (always || engine() < threshold) {
        edges.push_back({u, v, static_cast<int>(UniformBelow(engine, labels))});
      }
    }
  }
}

}  // namespace

std::optional<std::string> GenerateRandom(const RandomOptions& options, GeneratedInstance& instance) {
  if (options.vertices < 1) return std::string("--vertices must be at least 1");
  if (options.labels < 1) return std::string("--labels must be at least 1");
  // Written so that nan is refused too.
  if (!(options.density >= 0.0 && options.density <= 1.0)) {
    return std::string("--density must lie in [0, 1]");
  }
  if (options.connected && options.maxTries < 1) return std::string("--max-tries must be at least 1");

  const auto n = static_cast<std::uint64_t>(options.vertices);
  const double expected = static_cast<double>(n * (n - 1) / 2) * options.density;
  if (expected > static_cast<double>(INT_MAX)) {
    return "about " + std::to_string(static_cast<std::uint64_t>(expected)) +
           " edges expected, more than an instance can hold (" + std::to_string(INT_MAX) + ")";
  }
  // Every pair costs a draw, about 7 ns: 2^32 pairs take half a minute.
  constexpr std::uint64_t kMostPairs = std::uint64_t{1} << 32;
  if (options.density > 0.0 && n * (n - 1) / 2 > kMostPairs) {
    return std::to_string(n) + " vertices make " + std::to_string(n * (n - 1) / 2) +
           " vertex pairs, more than the " + std::to_string(kMostPairs) +
           " a random instance draws; use --planted for larger instances";
  }
  // A little above the mean, so that the edge list is almost never reallocated.
  const auto reserve = static_cast<std::size_t>(expected + 4.0 * std::sqrt(expected) + 16.0);
  RequireMemory(reserve, sizeof(GeneratedEdge));

  std::mt19937_64 engine(options.seed);
  instance = GeneratedInstance{};
  instance.vertices = options.vertices;
  instance.labels = options.labels;
  const int tries = options.connected ? options.maxTries : 1;
  for (int attempt = 0; attempt < tries; ++attempt) {
    DrawRandomEdges(options, reserve, engine, instance.edges);
    if (instance.edges.size() > static_cast<std::size_t>(INT_MAX)) {
      return "more than " + std::to_string(INT_MAX) + " edges drawn, more than an instance can hold";
    }
    if (!options.connected || IsConnected(instance)) return std::nullopt;
  }
  instance.edges.clear();
  return "no connected instance in " + std::to_string(tries) + (tries == 1 ? " try" : " tries");
}

std::optional<std::string> GeneratePlanted(const PlantedOptions& options, GeneratedInstance& instance) {
  // One vertex needs no label at all, and a label's edges could not avoid self-loops.
  if (options.vertices < 2) return std::string("--vertices must be at least 2 with --planted");
  if (options.perLabel < 1) return std::string("--per-label must be at least 1");
  if (options.labels < 1) return std::string("--labels must be at least 1");
  const std::int64_t optimum = PlantedOptimum(options.vertices, options.perLabel);
  if (options.labels < optimum) {
    return std::to_string(options.vertices) + " vertices with " + std::to_string(options.perLabel) +
           " edges per label need " + std::to_string(optimum) + " labels, but --labels is " +
           std::to_string(options.labels);
  }
  const std::int64_t total = static_cast<std::int64_t>(options.labels) * options.perLabel;
  if (total > INT_MAX) {
    return std::to_string(total) + " edges, more than an instance can hold (" + std::to_string(INT_MAX) + ")";
  }
  RequireMemory(static_cast<std::uint64_t>(total), sizeof(GeneratedEdge));

  std::mt19937_64 engine(options.seed);
  instance = GeneratedInstance{};
  instance.vertices = options.vertices;
  instance.labels = options.labels;
  instance.optimum = static_cast<int>(optimum);

  // The first `optimum` entries, after a partial shuffle, are a uniform choice of tree
  // labels in random order.
  std::vector<int> labelOrder(static_cast<std::size_t>(options.labels));
  std::iota(labelOrder.begin(), labelOrder.end(), 0);
  for (std::size_t i = 0; i < static_cast<std::size_t>(optimum); ++i) {
    const auto j = i + static_cast<std::size_t>(UniformBelow(engine, labelOrder.size() - i));
    std::swap(labelOrder[i], labelOrder[j]);
  }
  instance.treeLabels.assign(labelOrder.begin(), labelOrder.begin() + optimum);
  std::sort(instance.treeLabels.begin(), instance.treeLabels.end());

  // A random tree: vertices in random order, each joined to one placed before it.
  std::vector<int> order(static_cast<std::size_t>(options.vertices));
  std::iota(order.begin(), order.end(), 0);
  Shuffle(order, engine);
  std::vector<GeneratedEdge> tree;
  tree.reserve(order.size() - 1);
  for (std::size_t i = 1; i < order.size(); ++i) {
    const auto earlier = static_cast<std::size_t>(UniformBelow(engine, i));
    tree.push_back({order[i], order[earlier], 0});
  }
  // Shuffled, so that no tree label holds a connected piece of the tree.
  Shuffle(tree, engine);

  std::vector<GeneratedEdge>& edges = instance.edges;
  edges.reserve(static_cast<std::size_t>(total));
  const auto perLabel = static_cast<std::size_t>(options.perLabel);
  for (std::size_t t = 0; t < tree.size(); ++t) {
    tree[t].label = labelOrder[t / perLabel];
    edges.push_back(tree[t]);
  }
  // The last tree label may hold fewer than perLabel tree edges; pad it, then fill the rest.
  for (std::size_t t = tree.size(); t < static_cast<std::size_t>(optimum) * perLabel; ++t) {
    edges.push_back(RandomEdgeWithoutLoop(options.vertices, labelOrder[t / perLabel], engine));
  }
  for (std::size_t i = static_cast<std::size_t>(optimum); i < labelOrder.size(); ++i) {
    for (std::size_t e = 0; e < perLabel; ++e) {
      edges.push_back(RandomEdgeWithoutLoop(options.vertices, labelOrder[i], engine));
    }
  }
  // The file order would otherwise give the tree labels away.
  Shuffle(edges, engine);
  return std::nullopt;
}

}  // namespace mlst
