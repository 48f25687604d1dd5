// Fast uniform draws that make exactly the decisions of
// std::uniform_real_distribution<double>(0, 1) on std::mt19937_64.
//
// With libstdc++ such a draw is generate_canonical over one 64-bit output x: x * 2^-64
// in double arithmetic, replaced by the largest double below 1 when it rounds to 1. That
// conversion never decreases as x grows, so "draw <= p" holds for exactly the outputs up
// to a limit that depends on p alone: an inclusion test becomes one integer comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace mlst {

// The draw that std::uniform_real_distribution<double>(0, 1) makes of the output x.
double CanonicalDraw(std::uint64_t x);

// Whether some output passes "draw <= p": false for p below 0 and for NaN.
inline bool AnyDrawPasses(double p) { return p >= 0.0; }

// The largest output x with CanonicalDraw(x) <= p, for p with AnyDrawPasses(p). Every
// output up to it passes, none above it does. (Other p give 0, which would pass.)
std::uint64_t InclusionLimit(double p);

// The output stream of std::mt19937_64, for the same seed, generated 312 outputs at a
// time so that callers can consume whole spans without a branch per output.
class BlockEngine {
 public:
  using result_type = std::uint64_t;
  static constexpr std::size_t kBlockSize = 312;
  static constexpr result_type default_seed = 5489u;

  explicit BlockEngine(result_type value = default_seed) { seed(value); }

  // The state std::mt19937_64::seed(value) gives: the next output is the stream's first.
  void seed(result_type value);

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

  result_type operator()() {
    if (next_ == kBlockSize) Refill();
    return block_[next_++];
  }

  // Consumes the next `count` outputs in order, handing them to use(outputs, n) in
  // consecutive spans.
  template <typename Use>
  void Take(std::size_t count, Use&& use) {
    while (count > 0) {
      if (next_ == kBlockSize) Refill();
      std::size_t span = kBlockSize - next_;
      if (span > count) span = count;
      use(block_ + next_, span);
      next_ += span;
      count -= span;
    }
  }

 private:
  // Advances the state by one block and tempers it into block_.
  void Refill();

  result_type state_[kBlockSize];
  result_type block_[kBlockSize];
  std::size_t next_ = kBlockSize;
};

}  // namespace mlst
