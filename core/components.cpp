#include "core/components.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/memory.h"

namespace mlst {

namespace {

// Renumbers the endpoints of `edgesByLabel` to 0..T-1, keeping their order, where T is
// the number of vertices below V that some edge touches, and returns T.
int CompactTouchedVertices(int V, EdgesByLabel& edgesByLabel) {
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
  RequireMemory(static_cast<std::uint64_t>(vertices), sizeof(int));
  return vertices;
}

// Compacts the vertices of `edgesByLabel` and hands the edges over for sharing.
std::shared_ptr<const EdgesByLabel> CompactedEdges(int V, EdgesByLabel& edgesByLabel, int& touched) {
  touched = CheckedVertexCount(CompactTouchedVertices(V, edgesByLabel));
  return std::make_shared<const EdgesByLabel>(std::move(edgesByLabel));
}

}  // namespace

LabelComponents::LabelComponents(int V, EdgesByLabel edgesByLabel) {
  int touched = 0;
  edges_ = CompactedEdges(V, edgesByLabel, touched);
  parent_.assign(static_cast<std::size_t>(touched), -1);
  isolated_ = V > 0 ? V - touched : 0;
  Clear();
}

void LabelComponents::Clear() {
  components_ = TouchedVertices();
  std::fill(parent_.begin(), parent_.end(), -1);
}

void LabelComponents::Save(Saved& into) {
  // Pointing every vertex at its root makes each later find on the saved part one step.
  for (int vertex = 0; vertex < TouchedVertices(); ++vertex) {
    if (parent_[vertex] >= 0) parent_[vertex] = Find(vertex);
  }
  into.parent = parent_;
  into.components = components_;
}

void LabelComponents::Restore(const Saved& from) {
  std::copy(from.parent.begin(), from.parent.end(), parent_.begin());
  components_ = from.components;
}

void LabelComponents::AddLabel(int label) {
  if (label < 0 || label >= Labels()) {
    throw std::out_of_range("label " + std::to_string(label) + " outside the instance's labels");
  }
  AddEdges((*edges_)[label]);
}

int LabelComponents::CountLabels(const std::vector<int>& labels) {
  Clear();
  for (int label : labels) AddLabel(label);
  return Components();
}

void LabelComponents::AddEdges(const std::vector<std::pair<int, int>>& edges) {
  // Once connected, no edge can change the count.
  if (components_ <= 1) return;
  // Locals, so that the stores into the array need not reload the count and the array.
  int* parent = parent_.data();
  int components = components_;
  for (const auto& [u, v] : edges) {
    int a = FindRoot(parent, u);
    int b = FindRoot(parent, v);
    if (a == b) continue;
    LinkRoots(parent, a, b);
    if (--components <= 1) break;
  }
  components_ = components;
}

}  // namespace mlst
