// The cross-entropy sample stored one bit per entry, and the steps of an iteration on it.
// The steps give exactly what their counterparts on a SampleMatrix (crossentropy.h) give;
// that one-byte-per-entry form stays as their reference. p holds one inclusion
// probability per label, as a ProbVector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "core/components.h"
#include "core/deadline.h"
#include "core/draws.h"
#include "core/instance.h"

namespace mlst {

class BitSample {
 public:
  BitSample() = default;
  // `rows` rows of `columns` entries, all 0; none for a count <= 0.
  BitSample(int rows, int columns);

  std::size_t Rows() const { return rows_; }
  std::size_t Columns() const { return columns_; }
  // 64-bit words per row; bits past the last column are 0.
  std::size_t Words() const { return words_; }

  // Bit j of word j / 64 of a row is entry j.
  std::uint64_t* Row(std::size_t row) { return bits_.data() + row * words_; }
  const std::uint64_t* Row(std::size_t row) const { return bits_.data() + row * words_; }

  bool Get(std::size_t row, std::size_t column) const { return (Row(row)[column / 64] >> (column % 64)) & 1; }
  void Set(std::size_t row, std::size_t column, bool value);

  // Bytes of storage for the given shape.
  static std::uint64_t Bytes(int rows, int columns);

  bool operator==(const BitSample& other) const {
    return rows_ == other.rows_ && columns_ == other.columns_ && bits_ == other.bits_;
  }

 private:
  std::size_t rows_ = 0;
  std::size_t columns_ = 0;
  std::size_t words_ = 0;
  std::vector<std::uint64_t> bits_;
};

// Redraws every entry, row by row, one engine output per entry: entry (i, j) becomes 1
// when the output passes p[j] (see InclusionLimit). Columns beyond p stay as they are.
// With a `deadline`, it is asked after each row and the sampling given up once it is
// reached; returns whether every row was drawn.
bool SampleTrajectory(const std::vector<double>& p, BitSample& sample, BlockEngine& engine,
                      SearchDeadline* deadline = nullptr);

// The same decisions made by converting each output with the distribution.
void SampleTrajectory(const std::vector<double>& p, BitSample& sample, std::mt19937_64& engine,
                      std::uniform_real_distribution<double>& distribution);

// The score of row i, as ScoreRow gives it for the same entries.
double ScoreRow(const BitSample& sample, std::size_t i, LabelComponents& components);

// Writes the score of row i into scores[i] for every row.
void CalculatePerformamce(const BitSample& sample, std::vector<double>& scores, LabelComponents& components);

// The labels that every row of `sample` includes, as a row of bits.
std::vector<std::uint64_t> CommonLabels(const BitSample& sample);

// Scores the rows from `begin` up to, not including, `end`, in order. `common` holds
// labels included in every one of these rows (see CommonLabels): their edges are added
// once for all rows instead of once per row. The scores are those of ScoreRow.
// `stop`, when given, is asked before each row: a true answer ends the block early, and
// the function returns false.
bool ScoreRows(const BitSample& sample, const std::vector<std::uint64_t>& common, std::size_t begin,
               std::size_t end, std::vector<double>& scores, LabelComponents& components,
               const std::function<bool()>& stop = {});

// The same scores as CalculatePerformamce, on 1 + helpers.size() threads (at most one
// per row): the rows are cut into that many consecutive blocks of nearly equal size,
// the calling thread scores the first with `components`, helper k the next with
// helpers[k]. Rows do not depend on each other, so the scores are the same for any
// number of threads. Blocks whose thread cannot be started are scored by the calling
// thread. With a `deadline`, the calling thread asks it between its rows and, once it
// is reached, every thread gives up its block; returns whether every row was scored.
bool CalculatePerformamce(const BitSample& sample, std::vector<double>& scores, LabelComponents& components,
                          std::vector<LabelComponents>& helpers, SearchDeadline* deadline = nullptr);

// UdateProbabilities on the bit sample: the same probabilities, best score and labels.
void UdateProbabilities(const BitSample& sample, const std::vector<double>& scores, double gamma, double alpha,
                        std::vector<double>& p, double& bestScore, std::vector<int>& bestLabels);

}  // namespace mlst
