/*
 * Keeps the best column set and the lower bound of a search under one mutex, so that several
 * threads can offer sets and raise the bound. The set only gets smaller and the bound only grows,
 * and each change is reported. A refusal freezes the bound until StartRun, which hands over the
 * cuts for the next run and clears the flag.
 */
#include "exact/state.h"

#include <cmath>
#include <utility>

#include "exact/tolerance.h"
#include "core/stop.h"

namespace mlst {

StopRule::StopRule(std::optional<SteadyClock::time_point> deadline, std::function<bool()> stop)
    : deadline_(deadline), stop_(std::move(stop)) {}

bool StopRule::operator()() const {
  return StopRequested() || (stop_ && stop_()) || (deadline_ && SteadyClock::now() >= *deadline_);
}

BranchAndCutState::BranchAndCutState(std::vector<int> best, const char* source, int bound,
                                     std::optional<SteadyClock::time_point> deadline,
                                     std::function<void(const BranchAndCutProgress&)> progress,
                                     std::function<bool()> stop)
    : best_(std::move(best)),
      source_(source),
      bound_(bound),
      start_(SteadyClock::now()),
      timeIsUp_(deadline, std::move(stop)),
      progress_(std::move(progress)) {
  Report();
}

// Only sizes are compared, so the caller must make sure that the columns connect the graph. A set
// of equal size keeps the earlier one and its source.
void BranchAndCutState::Offer(std::vector<int> columns, const char* source) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (columns.size() >= best_.size()) return;
  best_ = std::move(columns);
  source_ = source;
  Report();
}

// The optimum is a whole number of labels, so a bound may be rounded up: 4.3 proves 5. Infinite
// and NaN values are ignored.
void BranchAndCutState::RaiseBound(double value) {
  if (!std::isfinite(value)) return;
  const double rounded = RoundUpWithin(value);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (refused_) return;
  RaiseLocked(rounded);
}

void BranchAndCutState::RaiseBoundInTime(double value) {
  if (!TimeIsUp()) RaiseBound(value);
}

void BranchAndCutState::Refuse(std::vector<LabelCut> cuts) {
  const std::lock_guard<std::mutex> lock(mutex_);
  refused_ = true;
  for (LabelCut& cut : cuts) refusedCuts_.push_back(std::move(cut));
}

void BranchAndCutState::Keep(const std::vector<LabelCut>& cuts) {
  const std::lock_guard<std::mutex> lock(mutex_);
  kept_.insert(cuts.begin(), cuts.end());
}

// Refused cuts are handed over once. The kept cuts join them only after a refusal and are
// otherwise discarded, so refused_ must be read before it is reset.
std::vector<LabelCut> BranchAndCutState::StartRun() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<LabelCut> cuts = std::exchange(refusedCuts_, {});
  if (refused_) cuts.insert(cuts.end(), kept_.begin(), kept_.end());
  kept_.clear();
  refused_ = false;
  return cuts;
}

bool BranchAndCutState::Refused() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return refused_;
}

bool BranchAndCutState::TimeIsUp() const { return timeIsUp_(); }

std::vector<int> BranchAndCutState::Best() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return best_;
}

int BranchAndCutState::Bound() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return bound_;
}

const char* BranchAndCutState::Source() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return source_;
}

bool BranchAndCutState::Closed() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return bound_ >= static_cast<int>(best_.size());
}

double BranchAndCutState::Elapsed() const {
  return std::chrono::duration<double>(SteadyClock::now() - start_).count();
}

// In seconds: 86400 without a deadline, negative once the deadline has passed.
double BranchAndCutState::Remaining() const {
  const auto& deadline = timeIsUp_.Deadline();
  if (!deadline) return 86400.0;
  return std::chrono::duration<double>(*deadline - SteadyClock::now()).count();
}

// The caller holds mutex_. Comparing as doubles before the cast keeps values too large for an int
// out of it: with a best set of 7, both 12 and 1e12 give 7.
void BranchAndCutState::RaiseLocked(double rounded) {
  const int best = static_cast<int>(best_.size());
  const int bound = rounded >= best ? best : static_cast<int>(rounded);
  if (bound <= bound_) return;
  bound_ = bound;
  Report();
}

// Apart from the constructor's call this runs with mutex_ held, so progress_ must not call back
// into a method that locks it.
void BranchAndCutState::Report() {
  if (progress_) progress_(BranchAndCutProgress{bound_, static_cast<int>(best_.size()), source_});
}

}  // namespace mlst
