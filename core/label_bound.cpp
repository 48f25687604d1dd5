/*
 * Counts each label's merges in its own trial on one shared union-find, then adds the counts,
 * largest first, until they reach V - 1.
 */
#include "core/label_bound.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "core/union_find.h"

namespace mlst {

int MergeCountLowerBound(int V, int L, const EdgesByLabel& edgesByLabel) {
  if (V <= 1) return 0;
  const std::size_t labels = std::min<std::size_t>(L > 0 ? L : 0, edgesByLabel.size());
  TrialUnionFind forest(V);
  std::vector<int> merges;
  merges.reserve(labels);
  for (std::size_t label = 0; label < labels; ++label) {
    forest.StartTrial();
    int count = 0;
    for (const auto& [u, v] : edgesByLabel[label]) count += forest.Merge(u, v) ? 1 : 0;
    merges.push_back(count);
  }
  std::sort(merges.begin(), merges.end(), std::greater<int>());
  long long joined = 0;
  int count = 0;
  // With V = 6 and counts 3, 2, 2, the sums 3 and 5 give 2; if the total falls short, the result
  // is `labels`.
  for (const int m : merges) {
    if (joined >= V - 1) break;
    joined += m;
    ++count;
  }
  return count;
}

}  // namespace mlst
