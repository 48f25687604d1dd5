/*
 * Runs the settings' incumbent finder for the solver, translating model columns to instance labels
 * on the way in and back on the way out. The calls outside the tree all go through Improve, which
 * holds the mutex for the finder's whole run. Sets reported midway and the final answer take the
 * same path through Offer into the shared state, whose best set then seeds the next round.
 */
#include "exact/incumbent_calls.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "exact/model.h"

namespace mlst {

double OutsideCallSeconds(const BranchAndCutState& state) {
  // With 60 s left this gives 18 s; from 100 s on the cap of 30 s holds.
  return std::min(kFinderCallSeconds, 0.3 * state.Remaining());
}

IncumbentFinderCalls::IncumbentFinderCalls(const ExactSettings& settings, std::shared_ptr<const ColumnMap> columns,
                                           std::shared_ptr<const CutGraph> graph,
                                           std::shared_ptr<BranchAndCutState> state)
    : finder_(settings.incumbentFinder),
      share_(settings.finderShare),
      threads_(std::max(1, settings.threads)),
      columns_(std::move(columns)),
      cuts_(std::move(graph)),
      state_(std::move(state)) {}

double IncumbentFinderCalls::Allowance() {
  const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return 0.0;
  // At a share of 0.3, 100 s elapsed and 20 s spent leave 10 s.
  return std::max(0.0, share_ * state_->Elapsed() - spent_);
}

bool IncumbentFinderCalls::Improve(const std::vector<int>& start, const std::vector<double>& x, double seconds,
                                   int patience, int threads) {
  // Never waits, so a busy finder costs a caller no time. The lock also guards spent_ and cuts_,
  // which Offer uses without locking.
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !finder_ || state_->Closed() || state_->TimeIsUp()) return false;
  IncumbentRequest request;
  request.start = columns_->ToLabels(start);
  if (!x.empty()) request.values = columns_->ToLabelValues(x);
  request.bound = state_->Bound();
  request.patience = patience;
  request.threads = threads;
  request.seconds = std::max(0.0, std::min(seconds, state_->Remaining()));
  const std::shared_ptr<BranchAndCutState> state = state_;
  request.stop = [state] { return state->TimeIsUp() || state->Closed(); };
  request.found = [this](const std::vector<int>& labels) { Offer(labels); };
  const auto began = SteadyClock::now();
  const std::vector<int> found = finder_(request);
  // Calls outside the tree count too, and so lower later allowances.
  spent_ += std::chrono::duration<double>(SteadyClock::now() - began).count();
  Offer(found);
  return true;
}

void IncumbentFinderCalls::Offer(const std::vector<int>& labels) {
  const std::vector<char> chosen = columns_->ChosenColumns(labels);
  if (cuts_.Components(chosen) <= 1) state_->Offer(ChosenList(chosen), "search");
}

bool IncumbentFinderCalls::FinderTakesTheRest(int countingBound) const {
  return finder_ && state_->Best().size() >= kPatientLabels && state_->Bound() <= countingBound;
}

void IncumbentFinderCalls::ImproveToTheEnd(const std::vector<double>& x) {
  Improve(state_->Best(), x, std::min(kLongestWalkSeconds, state_->Remaining()), 0, threads_);
}

void IncumbentFinderCalls::ImproveWhileGaining(std::vector<int> start, const std::vector<double>& x,
                                               double seconds) {
  const auto began = SteadyClock::now();
  for (int patience = 1;;) {
    const std::size_t before = state_->Best().size();
    const double left = seconds - std::chrono::duration<double>(SteadyClock::now() - began).count();
    if (left <= 0.0 || !Improve(start, x, left, patience, threads_)) return;
    // Gain is measured on the state's best set, not on `start`, which may be larger.
    if (state_->Best().size() >= before) {
      if (before < kPatientLabels || patience >= kMostPatience) return;
      // Without any gain the patience runs 1, 2, 4 up to 128, eight calls at most; a gain does not
      // reset it.
      patience *= 2;
    }
    start = state_->Best();
  }
}

}  // namespace mlst
