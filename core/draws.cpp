/*
 * Turns raw 64-bit outputs into draws, turns a probability into an integer limit on those outputs,
 * and generates the outputs in blocks. The limit search uses the draw conversion itself as its
 * test, so the two agree in every rounding case. Seeding only fills the state and marks the block
 * as used up; the first output requested then triggers a refill.
 */
#include "core/draws.h"

#include <cmath>

namespace mlst {

double CanonicalDraw(std::uint64_t x) {
  const double draw = static_cast<double>(x) * 0x1p-64;
  // The top outputs round up to 2^64 as doubles, which would give a draw of exactly 1.
  return draw >= 1.0 ? std::nextafter(1.0, 0.0) : draw;
}

std::uint64_t InclusionLimit(double p) {
  std::uint64_t passes = 0;  // CanonicalDraw(0) is 0, which passes for any p >= 0
  std::uint64_t fails = std::numeric_limits<std::uint64_t>::max();
  if (CanonicalDraw(fails) <= p) return fails;
  // The limit lies within a few spacings of doubles (at most 2^11 apart below 2^64) of
  // p * 2^64; starting the search there, when the guess brackets it, saves most steps.
  constexpr std::uint64_t kWindow = std::uint64_t{1} << 12;
  const double scaled = p * 0x1p64;
  if (scaled >= 0.0 && scaled < 0x1p64) {
    const auto guess = static_cast<std::uint64_t>(scaled);
    const std::uint64_t low = guess > kWindow ? guess - kWindow : 0;
    // Both clamps keep the unsigned arithmetic from wrapping around.
    const std::uint64_t high = guess < fails - kWindow ? guess + kWindow : fails;
    // A bracketing window is at most 8192 wide and takes about 13 halvings instead of 64;
    // otherwise the full range stays.
    if (CanonicalDraw(low) <= p && CanonicalDraw(high) > p) {
      passes = low;
      fails = high;
    }
  }
  // passes < limit + 1 <= fails throughout.
  while (fails - passes > 1) {
    const std::uint64_t middle = passes + (fails - passes) / 2;
    if (CanonicalDraw(middle) <= p) {
      passes = middle;
    } else {
      fails = middle;
    }
  }
  return passes;
}

namespace {

constexpr std::size_t kShift = 156;  // the recurrence's middle offset
constexpr std::uint64_t kUpper = 0xffffffff80000000ULL;
constexpr std::uint64_t kLower = 0x7fffffffULL;
constexpr std::uint64_t kTwist = 0xb5026f5aa96619e9ULL;

inline std::uint64_t Twist(std::uint64_t high, std::uint64_t low, std::uint64_t far) {
  const std::uint64_t y = (high & kUpper) | (low & kLower);
  // The mask is all ones for odd y and zero for even y, which avoids a branch.
  return far ^ (y >> 1) ^ ((0 - (y & 1)) & kTwist);
}

}  // namespace

void BlockEngine::seed(result_type value) {
  state_[0] = value;
  for (std::size_t i = 1; i < kBlockSize; ++i) {
    state_[i] = 6364136223846793005ULL * (state_[i - 1] ^ (state_[i - 1] >> 62)) + i;
  }
  next_ = kBlockSize;
}

// The state is updated in place, so the order matters: the second loop and the last line read
// words that this same refill has already renewed.
void BlockEngine::Refill() {
  constexpr std::size_t n = kBlockSize;
  for (std::size_t k = 0; k < n - kShift; ++k) state_[k] = Twist(state_[k], state_[k + 1], state_[k + kShift]);
  for (std::size_t k = n - kShift; k < n - 1; ++k) {
    state_[k] = Twist(state_[k], state_[k + 1], state_[k + kShift - n]);
  }
  state_[n - 1] = Twist(state_[n - 1], state_[0], state_[kShift - 1]);
  for (std::size_t k = 0; k < n; ++k) {
    std::uint64_t z = state_[k];
    z ^= (z >> 29) & 0x5555555555555555ULL;
    z ^= (z << 17) & 0x71d67fffeda60000ULL;
    z ^= (z << 37) & 0xfff7eee000000000ULL;
    z ^= z >> 43;
    block_[k] = z;
  }
  next_ = 0;
}

}  // namespace mlst
