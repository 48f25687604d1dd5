// The map between the instance's labels and the model's columns: the model leaves out
// the labels that never help (see reduction.h), so that column c stands for the label
// LabelOf(c), and a label left out for the column of the label that stands for it.
// Every step that hands sets or points between the solver and its callers maps here.
#pragma once

#include <vector>

namespace mlst {

class ColumnMap {
 public:
  ColumnMap() = default;
  // `labelOfColumn`: ascending instance labels, one per column; `columnOfLabel`: per
  // instance label, the column that stands for it, -1 for none.
  ColumnMap(std::vector<int> labelOfColumn, std::vector<int> columnOfLabel);

  int Columns() const { return static_cast<int>(labelOfColumn_.size()); }
  int InstanceLabels() const { return static_cast<int>(columnOfLabel_.size()); }

  // The columns that stand for the labels of `labels`, in their order, each once; labels
  // outside the instance or without a column add nothing.
  std::vector<int> ToColumns(const std::vector<int>& labels) const;

  // The same as one flag per column.
  std::vector<char> ChosenColumns(const std::vector<int>& labels) const;

  // The instance labels of `columns`, ascending.
  std::vector<int> ToLabels(const std::vector<int>& columns) const;

  // A point of the model (one value per column) as one value per instance label: each
  // column's value on its own label, 0 on the labels left out.
  std::vector<double> ToLabelValues(const std::vector<double>& x) const;

 private:
  std::vector<int> labelOfColumn_;
  std::vector<int> columnOfLabel_;
};

}  // namespace mlst
