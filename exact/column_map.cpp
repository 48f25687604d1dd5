/*
 * Translates label sets and points between instance numbering and model columns through two lookup
 * tables. Several labels may share a column, so going to columns and back can replace a label by
 * the one that stands for it: with labelOfColumn {0, 2} and columnOfLabel {0, 0, 1}, labels {2, 1,
 * 0} become columns {1, 0}, then labels {0, 2}.
 */
#include "exact/column_map.h"

#include <algorithm>
#include <utility>

namespace mlst {

ColumnMap::ColumnMap(std::vector<int> labelOfColumn, std::vector<int> columnOfLabel)
    : labelOfColumn_(std::move(labelOfColumn)), columnOfLabel_(std::move(columnOfLabel)) {}

std::vector<int> ColumnMap::ToColumns(const std::vector<int>& labels) const {
  std::vector<int> columns;
  std::vector<char> seen(labelOfColumn_.size(), 0);
  for (const int label : labels) {
    if (label < 0 || label >= InstanceLabels()) continue;
    const int column = columnOfLabel_[label];
    // Tests for -1 first, since it cannot index seen.
    if (column < 0 || seen[column]) continue;
    seen[column] = 1;
    columns.push_back(column);
  }
  return columns;
}

std::vector<char> ColumnMap::ChosenColumns(const std::vector<int>& labels) const {
  std::vector<char> chosen(labelOfColumn_.size(), 0);
  for (const int column : ToColumns(labels)) chosen[column] = 1;
  return chosen;
}

std::vector<int> ColumnMap::ToLabels(const std::vector<int>& columns) const {
  std::vector<int> labels;
  labels.reserve(columns.size());
  // Columns are not checked here, so each must lie in 0..Columns()-1.
  for (const int column : columns) labels.push_back(labelOfColumn_[column]);
  std::sort(labels.begin(), labels.end());
  return labels;
}

std::vector<double> ColumnMap::ToLabelValues(const std::vector<double>& x) const {
  std::vector<double> values(columnOfLabel_.size(), 0.0);
  for (int column = 0; column < Columns(); ++column) values[labelOfColumn_[column]] = x[column];
  return values;
}

}  // namespace mlst
