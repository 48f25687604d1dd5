// The component counter of label sets: counts by label list and by 0/1 row, reuse
// between counts, untouched vertices, and labels outside the instance.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/components.h"

namespace mlst {

namespace {

// Checks LabelComponents by counting the same label sets in three ways: from a label list, from a
// 0/1 row, and by Clear followed by AddLabel calls. One object serves all the counts of a case, so
// state left by an earlier count would spoil a later one. Further tests cover row values other
// than 1, the renumbering of touched vertices and labels out of range.
struct CountCase {
  const char* name;
  int V;
  EdgesByLabel edges;
  std::vector<int> labels;
  int components;
};

TEST(LabelComponents, CountsByListAndByRow) {
  const EdgesByLabel path = {{{0, 1}}, {{1, 2}}, {{2, 3}}, {}};
  // Each edge that joins two separate parts lowers the count by one. In the 3000000-vertex case
  // the edges touch 10, 20 and 2999999, which become one component beside 2999997 untouched
  // vertices: 2999998.
  const std::vector<CountCase> cases{
      {"nothing chosen", 4, path, {}, 4},
      {"every label", 4, path, {0, 1, 2, 3}, 1},
      {"a label without edges joins nothing", 4, path, {0, 3}, 3},
      {"repeated label adds nothing", 4, path, {1, 1}, 3},
      {"no vertices", 0, {{}, {}}, {0, 1}, 0},
      {"one vertex with a self-loop", 1, {{{0, 0}}}, {0}, 1},
      {"parallel edges", 3, {{{0, 1}, {1, 0}, {0, 1}}, {{1, 2}}}, {0}, 2},
      // Vertices 0, 2 and 6 are touched by no edge: one component each.
      {"untouched vertices", 7, {{{1, 3}}, {{3, 5}, {4, 5}}}, {0, 1}, 4},
      {"untouched vertices far beyond the edges", 3000000, {{{10, 20}}, {{20, 2999999}}}, {0, 1}, 2999998},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    LabelComponents components(c.V, c.edges);
    EXPECT_EQ(components.Labels(), static_cast<int>(c.edges.size()));
    // A first count with every label, so that the counts below show nothing carries over.
    std::vector<int> all;
    for (int label = 0; label < components.Labels(); ++label) all.push_back(label);
    components.CountLabels(all);
    EXPECT_EQ(components.CountLabels(c.labels), c.components);

    std::vector<std::uint8_t> row(c.edges.size() + 2, 0);
    int chosen = 0;
    for (int label : c.labels) {
      // A repeated label counts once, as a row cannot hold it twice: {1, 1} gives chosen = 1.
      if (row[label] == 0) ++chosen;
      row[label] = 1;
    }
    row.back() = 1;  // beyond the labels: ignored
    const LabelSetCount count = components.CountRow(row);
    EXPECT_EQ(count.components, c.components);
    EXPECT_EQ(count.labels, chosen);

    components.Clear();
    for (int label : c.labels) components.AddLabel(label);
    EXPECT_EQ(components.Components(), c.components);
  }
}

TEST(LabelComponents, RowEntriesOtherThanOneChooseNothing) {
  LabelComponents components(3, {{{0, 1}}, {{1, 2}}});
  // Label 0 has the value 2 and is not chosen. Label 1 joins vertices 1 and 2, which leaves 3 - 1
  // = 2 components.
  const LabelSetCount count = components.CountRow(std::vector<int>{2, 1});
  EXPECT_EQ(count.components, 2);
  EXPECT_EQ(count.labels, 1);
}

TEST(LabelComponents, RenumberedEdgesKeepTheirOrderAndFindFollowsThem) {
  // The touched vertices 3, 7 and 9 become 0, 1 and 2 in ascending order, so {7, 3} turns into {1,
  // 0}. Find takes these new numbers: label 1 joins 9 and 7, that is 2 and 1, and leaves 0 apart.
  LabelComponents components(10, {{{7, 3}, {3, 9}}, {{9, 7}}});
  EXPECT_EQ(components.TouchedVertices(), 3);
  const std::vector<std::pair<int, int>> renumbered{{1, 0}, {0, 2}};
  EXPECT_EQ(components.EdgesOf(0), renumbered);
  components.AddLabel(1);
  EXPECT_EQ(components.Find(1), components.Find(2));
  EXPECT_NE(components.Find(0), components.Find(1));
}

TEST(LabelComponents, LabelsOutsideTheInstanceAreRefused) {
  LabelComponents components(3, {{{0, 1}}, {{1, 2}}});
  // 2 is the first label past the end. In CountLabels the valid label 0 before it does not prevent
  // the exception.
  for (int label : {-1, 2, 1000}) {
    SCOPED_TRACE("label " + std::to_string(label));
    EXPECT_THROW(components.AddLabel(label), std::out_of_range);
    EXPECT_THROW(components.CountLabels({0, label}), std::out_of_range);
  }
}

}  // namespace

}  // namespace mlst
