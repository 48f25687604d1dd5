// Optima of tiny instances by trying every label set, with a component count that shares
// no code with the solvers, so that a solver's answer is checked independently.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/instance.h"

namespace mlst {

// Components of the edges of the labels in `mask` (bit l for label l, labels below 32),
// by a plain depth-first search.
inline int ComponentsOfMask(int V, const EdgesByLabel& edges, unsigned mask) {
  std::vector<std::vector<int>> adjacent(V > 0 ? V : 0);
  for (std::size_t label = 0; label < edges.size() && label < 32; ++label) {
    if (!(mask >> label & 1u)) continue;
    for (const auto& [u, v] : edges[label]) {
      adjacent[u].push_back(v);
      adjacent[v].push_back(u);
    }
  }
  std::vector<char> seen(adjacent.size(), 0);
  int components = 0;
  for (int root = 0; root < V; ++root) {
    if (seen[root]) continue;
    ++components;
    std::vector<int> stack{root};
    seen[root] = 1;
    while (!stack.empty()) {
      const int vertex = stack.back();
      stack.pop_back();
      for (const int next : adjacent[vertex]) {
        if (!seen[next]) {
          seen[next] = 1;
          stack.push_back(next);
        }
      }
    }
  }
  return components;
}

// The fewest labels that connect the graph, by trying every label set (fewer than 32
// labels); -1 when even all labels leave it disconnected.
inline int BruteForceOptimum(int V, const EdgesByLabel& edges) {
  const int L = static_cast<int>(edges.size());
  int best = -1;
  for (unsigned mask = 0; mask < (1u << L); ++mask) {
    const int size = __builtin_popcount(mask);
    if (best >= 0 && size >= best) continue;
    if (V <= 1 || ComponentsOfMask(V, edges, mask) == 1) best = size;
  }
  return best;
}

// The same for the text of a well-formed instance file.
inline int BruteForceOptimumOfFile(const std::string& content) {
  int V = 0;
  EdgesByLabel edges;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "p") {
      int E = 0, L = 0;
      fields >> V >> E >> L;
      edges.resize(static_cast<std::size_t>(L));
    } else if (kind == "e") {
      int u = 0, v = 0, label = 0;
      fields >> u >> v >> label;
      edges[label].emplace_back(u, v);
    }
  }
  return BruteForceOptimum(V, edges);
}

}  // namespace mlst
