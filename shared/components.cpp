#include "shared/components.h"

ComponentCounter::ComponentCounter(int vertices)
    : rank_(vertices > 0 ? vertices : 0),
      parent_(vertices > 0 ? vertices : 0),
      sets_(rank_.data(), parent_.data()) {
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

bool ComponentCounter::Connected(int u, int v) { return sets_.find_set(u) == sets_.find_set(v); }
