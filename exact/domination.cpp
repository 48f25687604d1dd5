#include "exact/domination.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

#include "core/union_find.h"

namespace mlst {

namespace {

// The components of each label's own edges, as (vertex, component) pairs sorted by
// vertex over the vertices the label touches; the labels from the first one at which
// `stop` said yes on are left out (Complete() is false then).
class OwnComponents {
 public:
  OwnComponents(int V, const EdgesByLabel& edgesByLabel, const std::function<bool()>& stop) {
    TrialUnionFind components(V);
    for (const auto& edges : edgesByLabel) {
      if (stop && stop()) break;
      components.StartTrial();
      std::vector<int> touched;
      for (const auto& [u, v] : edges) {
        if (u == v) continue;
        touched.push_back(u);
        touched.push_back(v);
        components.Merge(u, v);
      }
      std::sort(touched.begin(), touched.end());
      touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
      std::vector<std::pair<int, int>> pairs;
      for (const int vertex : touched) pairs.emplace_back(vertex, components.Find(vertex));
      byLabel_.push_back(std::move(pairs));
    }
    complete_ = byLabel_.size() == edgesByLabel.size();
  }

  bool Complete() const { return complete_; }

  // The component of `vertex` in label's graph, -1 when the label does not touch it.
  int Of(int label, int vertex) const {
    const auto& pairs = byLabel_[label];
    const auto found = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(vertex, -1));
    return found != pairs.end() && found->first == vertex ? found->second : -1;
  }

  const std::vector<std::pair<int, int>>& Touched(int label) const { return byLabel_[label]; }

 private:
  std::vector<std::vector<std::pair<int, int>>> byLabel_;
  bool complete_ = false;
};

// Whether every edge of `a` joins two vertices in one component of `b`.
bool Dominates(const OwnComponents& components, const EdgesByLabel& edgesByLabel, int b, int a) {
  for (const auto& [u, v] : edgesByLabel[a]) {
    if (u == v) continue;
    const int cu = components.Of(b, u);
    if (cu < 0 || cu != components.Of(b, v)) return false;
  }
  return true;
}

}  // namespace

std::vector<int> DominatingLabels(int V, const EdgesByLabel& edgesByLabel, const std::function<bool()>& stop) {
  const int L = static_cast<int>(edgesByLabel.size());
  std::vector<int> stand(L);
  std::iota(stand.begin(), stand.end(), 0);
  const OwnComponents components(V, edgesByLabel, stop);
  if (!components.Complete()) return stand;
  std::vector<std::vector<int>> labelsAt(V > 0 ? V : 0);
  for (int label = 0; label < L; ++label) {
    for (const auto& touched : components.Touched(label)) labelsAt[touched.first].push_back(label);
  }
  // dominator[a]: a label that dominates a and makes it left out, or a itself.
  std::vector<int> dominator(L);
  std::iota(dominator.begin(), dominator.end(), 0);
  int firstProper = -1;  // a label with an edge between two vertices
  for (int a = 0; a < L; ++a) {
    if (!components.Touched(a).empty() && firstProper < 0) firstProper = a;
  }
  for (int a = 0; a < L && !(stop && stop()); ++a) {
    const auto& edges = edgesByLabel[a];
    const auto proper = std::find_if(edges.begin(), edges.end(), [](const auto& edge) { return edge.first != edge.second; });
    if (proper == edges.end()) {
      if (firstProper >= 0) dominator[a] = firstProper;
      continue;
    }
    // Only labels that touch an end of a's first proper edge can dominate it.
    for (const int b : labelsAt[proper->first]) {
      if (b == a || !Dominates(components, edgesByLabel, b, a)) continue;
      if (b < a || !Dominates(components, edgesByLabel, a, b)) {
        dominator[a] = b;
        break;
      }
    }
  }
  // Follow each chain to a kept label. Along a chain the vertex pairs that a label
  // joins never shrink, and when they stay the same the number falls, so chains end;
  // domination is transitive, so the end dominates the start.
  stand.assign(L, -1);
  for (int a = 0; a < L; ++a) {
    std::vector<int> chain;
    int label = a;
    while (stand[label] < 0 && dominator[label] != label) {
      chain.push_back(label);
      label = dominator[label];
    }
    const int kept = stand[label] >= 0 ? stand[label] : label;
    stand[label] = kept;
    for (const int member : chain) stand[member] = kept;
  }
  return stand;
}

}  // namespace mlst
