#include "shared/components.h"

#include <algorithm>
#include <cstdint>

#include "shared/memory.h"

namespace {

int CheckedVertexCount(int vertices) {
  if (vertices <= 0) return 0;
  RequireMemory(static_cast<std::uint64_t>(vertices), 2 * sizeof(int));
  return vertices;
}

}  // namespace

ComponentCounter::ComponentCounter(int vertices, int isolated)
    : rank_(CheckedVertexCount(vertices)),
      parent_(vertices > 0 ? vertices : 0),
      sets_(rank_.data(), parent_.data()),
      isolated_(isolated > 0 ? isolated : 0) {
  Reset(vertices);
}

void ComponentCounter::Reset(int vertices) {
  const int capacity = static_cast<int>(parent_.size());
  components_ = vertices <= 0 ? 0 : vertices < capacity ? vertices : capacity;
  for (int vertex = 0; vertex < components_; ++vertex) sets_.make_set(vertex);
}

void ComponentCounter::AddEdges(const std::vector<std::pair<int, int>>& edges) {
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

int DropUntouchedVertices(int V, EdgesByLabel& edgesByLabel) {
  if (V <= 0) return 0;
  std::size_t endpoints = 0;
  for (const auto& edges : edgesByLabel) endpoints += 2 * edges.size();
  if (static_cast<std::uint64_t>(V) <= 2 * static_cast<std::uint64_t>(endpoints) + 1024) {
    std::vector<int> id(V, 0);
    for (const auto& edges : edgesByLabel) {
      for (const auto& [u, v] : edges) id[u] = id[v] = 1;
    }
    int touched = 0;
    for (int& vertex : id) vertex = vertex ? touched++ : -1;
    if (touched == V) return 0;
    for (auto& edges : edgesByLabel) {
      for (auto& [u, v] : edges) {
        u = id[u];
        v = id[v];
      }
    }
    return V - touched;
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
  return V - static_cast<int>(touched.size());
}
