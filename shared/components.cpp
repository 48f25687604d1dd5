/*
 * Counts the connected components that a set of labels leaves, by union-find over densely numbered
 * vertices. Construction renumbers the edge endpoints in place, sizes rank_ and parent_ by the
 * number of touched vertices and puts the rest into isolated_. Clear makes each touched vertex its
 * own set; AddLabel then merges one label's edges after another, so a new count has to begin with
 * Clear, as in CountLabels.
 */
#include "shared/components.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "shared/memory.h"

namespace {

// Renumbers the endpoints of `edgesByLabel` to 0..T-1, keeping their order, where T is
// the number of vertices below V that some edge touches, and returns T.
int CompactTouchedVertices(int V, EdgesByLabel& edgesByLabel) {
  if (V <= 0) return 0;
  std::size_t endpoints = 0;
  for (const auto& edges : edgesByLabel) endpoints += 2 * edges.size();
  // Mapping costs memory for V entries, so it is used while V stays near the edge count: 10 edges
  // have 20 endpoints, which allows up to 1064 vertices.
  if (static_cast<std::uint64_t>(V) <= 2 * static_cast<std::uint64_t>(endpoints) + 1024) {
    std::vector<int> id(V, 0);
    for (const auto& edges : edgesByLabel) {
      for (const auto& [u, v] : edges) id[u] = id[v] = 1;
    }
    int touched = 0;
    // Marks become ranks in one pass: 1, 0, 1 turns into 0, -1, 1.
    for (int& vertex : id) vertex = vertex ? touched++ : -1;
    if (touched == V) return V;
    for (auto& edges : edgesByLabel) {
      for (auto& [u, v] : edges) {
        u = id[u];
        v = id[v];
      }
    }
    return touched;
  }
  // V far beyond the edges: sort the touched vertices rather than map every vertex.
  std::vector<int> touched;
  touched.reserve(endpoints);
  for (const auto& edges : edgesByLabel) {
    for (const auto& [u, v] : edges) {
      touched.push_back(u);
      touched.push_back(v);
    }
  }
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  auto rank = [&](int vertex) {
    return static_cast<int>(std::lower_bound(touched.begin(), touched.end(), vertex) - touched.begin());
  };
  for (auto& edges : edgesByLabel) {
    for (auto& [u, v] : edges) {
      u = rank(u);
      v = rank(v);
    }
  }
  return static_cast<int>(touched.size());
}

int CheckedVertexCount(int vertices) {
  RequireMemory(static_cast<std::uint64_t>(vertices), 2 * sizeof(int));
  return vertices;
}

}  // namespace

// Initialisers run in the order the members are declared, so edges_ has to precede rank_: the
// compaction rewrites it and gives the size to allocate.
LabelComponents::LabelComponents(int V, EdgesByLabel edgesByLabel)
    : edges_(std::move(edgesByLabel)),
      rank_(CheckedVertexCount(CompactTouchedVertices(V, edges_))),
      parent_(rank_.size()),
      sets_(rank_.data(), parent_.data()) {
  isolated_ = V > 0 ? V - TouchedVertices() : 0;
  Clear();
}

void LabelComponents::Clear() {
  components_ = TouchedVertices();
  for (int vertex = 0; vertex < components_; ++vertex) sets_.make_set(vertex);
}

void LabelComponents::AddLabel(int label) {
  if (label < 0 || label >= Labels()) {
    throw std::out_of_range("label " + std::to_string(label) + " outside the instance's labels");
  }
  AddEdges(edges_[label]);
}

int LabelComponents::CountLabels(const std::vector<int>& labels) {
  Clear();
  for (int label : labels) AddLabel(label);
  return Components();
}

void LabelComponents::AddEdges(const std::vector<std::pair<int, int>>& edges) {
  for (const auto& [u, v] : edges) {
    // Once connected, no edge can change the count.
    if (components_ <= 1) return;
    const int a = sets_.find_set(u);
    const int b = sets_.find_set(v);
    if (a != b) {
      sets_.link(a, b);
      --components_;
    }
  }
}
