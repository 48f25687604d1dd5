/*
 * Draws random label sets as rows of bits, scores them and moves the label probabilities towards
 * the rows that score low. SampleTrajectory fills the sample from p, CalculatePerformamce gives
 * each row a score, and UdateProbabilities uses the rows at or below gamma to change p. A set bit
 * j in a row means that label j is in the set. The functions that take a deadline return false
 * when it stops them, and the sample or the scores may then hold a mix of new and old entries.
 */
#include "crossentropy/bit_sample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

namespace mlst {

namespace {

// A negative size counts as 0; converted directly it would become a huge unsigned number.
std::size_t Count(int value) { return value > 0 ? static_cast<std::size_t>(value) : 0; }

// Rounds up: 64 columns need one word, 65 need two, 0 need none.
std::size_t WordsFor(std::size_t columns) { return (columns + 63) / 64; }

// Calls visit(j) for every set entry j of the row below `columns`, in increasing order.
template <typename Visit>
void ForEachSet(const std::uint64_t* row, std::size_t columns, Visit&& visit) {
  const std::size_t words = WordsFor(columns);
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t word = row[w];
    // With 70 columns the second word keeps its low 6 bits. A multiple of 64 must skip this,
    // because the mask would be 0 and wipe a full word.
    if (w + 1 == words && columns % 64 != 0) word &= (std::uint64_t{1} << (columns % 64)) - 1;
    while (word != 0) {
      visit(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word)));
      // Clears the lowest set bit, so the loop runs once per set entry. The loop condition also
      // keeps zero from __builtin_ctzll, whose result is then undefined.
      word &= word - 1;
    }
  }
}

}  // namespace

// words_ is computed from columns_, and bits_ from rows_ and words_, so the class must declare
// them in that order.
BitSample::BitSample(int rows, int columns)
    : rows_(Count(rows)), columns_(Count(columns)), words_(WordsFor(columns_)), bits_(rows_ * words_, 0) {}

void BitSample::Set(std::size_t row, std::size_t column, bool value) {
  std::uint64_t& word = Row(row)[column / 64];
  const std::uint64_t bit = std::uint64_t{1} << (column % 64);
  word = value ? word | bit : word & ~bit;
}

// 100 rows of 70 columns take 100 * 2 * 8 = 1600 bytes. The product is formed in 64 bits.
std::uint64_t BitSample::Bytes(int rows, int columns) {
  return static_cast<std::uint64_t>(Count(rows)) * WordsFor(Count(columns)) * sizeof(std::uint64_t);
}

bool SampleTrajectory(const std::vector<double>& p, BitSample& sample, BlockEngine& engine,
                      SearchDeadline* deadline) {
  const std::size_t columns = std::min(sample.Columns(), p.size());
  if (sample.Rows() == 0 || columns == 0) return true;
  std::vector<std::uint64_t> limits(columns);
  for (std::size_t j = 0; j < columns; ++j) {
    // No output passes a negative or NaN probability; the search never makes one, so
    // such a vector simply takes the converting path.
    if (!AnyDrawPasses(p[j])) {
      // No output has been drawn when this path is chosen, so it fills the whole sample from the
      // first row, whichever column led here.
      for (std::size_t i = 0; i < sample.Rows(); ++i) {
        for (std::size_t k = 0; k < columns; ++k) sample.Set(i, k, CanonicalDraw(engine()) <= p[k]);
        if (deadline != nullptr && deadline->ReachedWithin()) return false;
      }
      return true;
    }
    limits[j] = InclusionLimit(p[j]);
  }
  // Decisions go to bytes first, which keeps the comparison loop free of bit
  // arithmetic; eight bytes of 0 or 1 then become eight bits with one multiplication.
  const std::size_t full = columns / 64;
  // The size is rounded up to whole words. The bytes past `columns` stay 0, which the merge of the
  // partial word below relies on.
  std::vector<std::uint8_t> decided(WordsFor(columns) * 64, 0);
  for (std::size_t i = 0; i < sample.Rows(); ++i) {
    std::uint8_t* entry = decided.data();
    const std::uint64_t* limit = limits.data();
    // The outputs may come in several runs; moving both pointers by `count` lets the next run go
    // on at the right column.
    engine.Take(columns, [&](const std::uint64_t* outputs, std::size_t count) {
      for (std::size_t k = 0; k < count; ++k) entry[k] = outputs[k] <= limit[k];
      entry += count;
      limit += count;
    });
    std::uint64_t* row = sample.Row(i);
    for (std::size_t w = 0; w < WordsFor(columns); ++w) {
      std::uint64_t word = 0;
      for (std::size_t byte = 0; byte < 8; ++byte) {
        std::uint64_t eight;
        std::memcpy(&eight, decided.data() + w * 64 + byte * 8, sizeof eight);
        // Byte k holds its 0 or 1 at bit 8k, and the factor has a bit at 56 - 7k, so their product
        // lands at bit 56 + k and the shift brings it to bit k. A lone 1 in byte 3 gives 8. No two
        // partial products share a bit, so nothing carries. Entry 0 must be the lowest byte, which
        // needs a little-endian machine.
        word |= ((eight * 0x0102040810204080ULL) >> 56) << (byte * 8);
      }
      if (w < full) {
        row[w] = word;
      } else {
        // The last, partial word: the columns beyond p keep their bits.
        const std::uint64_t mask = (std::uint64_t{1} << (columns % 64)) - 1;
        row[w] = (row[w] & ~mask) | word;
      }
    }
    if (deadline != nullptr && deadline->ReachedWithin()) return false;
  }
  return true;
}

// Draws once per entry, row by row and column by column; another order would give a different
// sample for the same seed.
void SampleTrajectory(const std::vector<double>& p, BitSample& sample, std::mt19937_64& engine,
                      std::uniform_real_distribution<double>& distribution) {
  const std::size_t columns = std::min(sample.Columns(), p.size());
  if (columns == 0) return;
  for (std::size_t i = 0; i < sample.Rows(); ++i) {
    for (std::size_t j = 0; j < columns; ++j) sample.Set(i, j, distribution(engine) <= p[j]);
  }
}

namespace {

// With L = 10, 3 labels and 2 components score 3 + 10 * ln 10, about 26.03; with one component the
// score is just 3. From L = 3 on, one extra component costs more than all labels together, so a
// row with a single component beats every row with more.
double Score(int used, int components, std::int64_t L) {
  const std::int64_t penalty = (static_cast<std::int64_t>(components) - 1) * L;
  return static_cast<double>(used) + static_cast<double>(penalty) * std::log(static_cast<double>(L));
}

// Adds the labels set in `row` below `columns`; returns how many there were.
int AddSetLabels(const std::uint64_t* row, std::size_t columns, LabelComponents& components) {
  int used = 0;
  ForEachSet(row, columns, [&](std::size_t j) {
    ++used;
    components.AddLabel(static_cast<int>(j));
  });
  return used;
}

}  // namespace

// Clearing first makes the score independent of what `components` held before.
double ScoreRow(const BitSample& sample, std::size_t i, LabelComponents& components) {
  const std::size_t columns = std::min(sample.Columns(), static_cast<std::size_t>(components.Labels()));
  components.Clear();
  const int used = AddSetLabels(sample.Row(i), columns, components);
  return Score(used, components.Components(), components.Labels());
}

std::vector<std::uint64_t> CommonLabels(const BitSample& sample) {
  // Starting from all ones makes the AND leave the bits that every row has; without rows the
  // result is all zeros.
  std::vector<std::uint64_t> common(sample.Words(), sample.Rows() > 0 ? ~std::uint64_t{0} : 0);
  for (std::size_t i = 0; i < sample.Rows(); ++i) {
    const std::uint64_t* row = sample.Row(i);
    for (std::size_t w = 0; w < common.size(); ++w) common[w] &= row[w];
  }
  return common;
}

// Adds the common labels once, saves that state, and for each row restores it and adds only the
// rest. If 2 labels are common and a row has 5, only 3 are added for it. `common` must be a subset
// of every row scored here, or the count would include labels the row lacks.
bool ScoreRows(const BitSample& sample, const std::vector<std::uint64_t>& common, std::size_t begin,
               std::size_t end, std::vector<double>& scores, LabelComponents& components,
               const std::function<bool()>& stop) {
  if (begin >= end) return true;
  const std::size_t columns = std::min(sample.Columns(), static_cast<std::size_t>(components.Labels()));
  components.Clear();
  const int commonUsed = AddSetLabels(common.data(), columns, components);
  LabelComponents::Saved base;
  components.Save(base);
  std::vector<std::uint64_t> rest(sample.Words());
  for (std::size_t i = begin; i < end; ++i) {
    if (stop && stop()) return false;
    const std::uint64_t* row = sample.Row(i);
    for (std::size_t w = 0; w < rest.size(); ++w) rest[w] = row[w] & ~common[w];
    components.Restore(base);
    const int used = commonUsed + AddSetLabels(rest.data(), columns, components);
    scores[i] = Score(used, components.Components(), components.Labels());
  }
  return true;
}

void CalculatePerformamce(const BitSample& sample, std::vector<double>& scores, LabelComponents& components) {
  const std::size_t rows = std::min(sample.Rows(), scores.size());
  for (std::size_t i = 0; i < rows; ++i) scores[i] = ScoreRow(sample, i, components);
}

bool CalculatePerformamce(const BitSample& sample, std::vector<double>& scores, LabelComponents& components,
                          std::vector<LabelComponents>& helpers, SearchDeadline* deadline) {
  const std::size_t rows = std::min(sample.Rows(), scores.size());
  const std::size_t blocks = std::max<std::size_t>(1, std::min(helpers.size() + 1, rows));
  // Ten rows in four blocks start at 0, 2, 5 and 7. There are never more blocks than rows, except
  // that no rows still make one block, which avoids a division by zero.
  auto first = [&](std::size_t block) { return rows * block / blocks; };
  const std::vector<std::uint64_t> common = CommonLabels(sample);
  // The deadline is the calling thread's to ask (it is not shared); the helpers see its
  // answer through the flag.
  std::atomic<bool> givenUp{false};
  const std::function<bool()> helperStop = [&] { return givenUp.load(std::memory_order_relaxed); };
  const std::function<bool()> callerStop = [&] {
    if (deadline->ReachedWithin()) givenUp.store(true, std::memory_order_relaxed);
    return givenUp.load(std::memory_order_relaxed);
  };
  const std::function<bool()> noStop;
  // callerStop dereferences the deadline, so it may be chosen only when there is one. The empty
  // function makes ScoreRows skip the test.
  const std::function<bool()>& ownStop = deadline != nullptr ? callerStop : noStop;
  const std::function<bool()>& otherStop = deadline != nullptr ? helperStop : noStop;
  std::vector<std::thread> threads;
  std::size_t started = 1;
  try {
    for (; started < blocks; ++started) {
      const std::size_t block = started;
      // Each thread writes its own range of scores and uses its own helper, while the sample and
      // the common labels are only read, so no lock is needed. `block` is captured by value
      // because `started` moves on.
      threads.emplace_back([&, block] {
        ScoreRows(sample, common, first(block), first(block + 1), scores, helpers[block - 1], otherStop);
      });
    }
  } catch (const std::system_error&) {
    // Out of threads: the blocks not started are scored below.
  }
  ScoreRows(sample, common, first(0), first(1), scores, components, ownStop);
  // When every thread started, this range is empty and the call returns at once.
  ScoreRows(sample, common, first(started), first(blocks), scores, components, ownStop);
  // The threads refer to locals of this function, so they must end before it returns; destroying a
  // thread that was not joined would also terminate the program.
  for (std::thread& thread : threads) thread.join();
  return !givenUp.load(std::memory_order_relaxed);
}

void UdateProbabilities(const BitSample& sample, const std::vector<double>& scores, double gamma, double alpha,
                        std::vector<double>& p, double& bestScore, std::vector<int>& bestLabels) {
  const std::size_t L = p.size();
  const std::size_t columns = std::min(L, sample.Columns());
  std::vector<double> sums(L, 0.0);
  double elite = 0.0;
  const std::size_t rows = std::min(sample.Rows(), scores.size());
  for (std::size_t i = 0; i < rows; ++i) {
    // The sums are whole numbers, so adding only the ones leaves them as adding every
    // entry would.
    if (scores[i] <= gamma) {
      elite += 1.0;
      ForEachSet(sample.Row(i), columns, [&](std::size_t j) { sums[j] += 1.0; });
    }
    // The best row is kept whether or not it is within gamma, and on a tie the earlier one stays.
    if (scores[i] < bestScore) {
      bestScore = scores[i];
      bestLabels.clear();
      ForEachSet(sample.Row(i), columns, [&](std::size_t j) { bestLabels.push_back(static_cast<int>(j)); });
    }
  }
  // With no row at or below gamma there is no share to compute, and p stays as it was.
  if (elite == 0.0) return;
  const double keep = 1.0 - alpha;
  // If 3 of 4 elite rows hold label j, alpha is 0.7 and p[j] is 0.5, the new value is 0.75 * 0.7 +
  // 0.5 * 0.3 = 0.675.
  for (std::size_t j = 0; j < L; ++j) p[j] = (sums[j] / elite) * alpha + p[j] * keep;
}

}  // namespace mlst
