// What the branch and cut has established, shared by CBC's threads and its callbacks:
// the best connecting set, the best bound, the deadline, and the reports of their
// changes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "exact/exact.h"
#include "exact/separation.h"

namespace mlst {

using SteadyClock = std::chrono::steady_clock;

// When a run is to end as at its time limit: its deadline on the steady clock has
// passed, its own stop (see ExactSettings::stop) says so, or the process-wide stop
// signal came. Once it says so it keeps saying so. Safe to ask from several threads.
class StopRule {
 public:
  StopRule(std::optional<SteadyClock::time_point> deadline, std::function<bool()> stop);
  bool operator()() const;
  const std::optional<SteadyClock::time_point>& Deadline() const { return deadline_; }

 private:
  std::optional<SteadyClock::time_point> deadline_;
  std::function<bool()> stop_;
};

// Sets and bounds are on model columns. Every method may be called from several
// threads at once.
class BranchAndCutState : public std::enable_shared_from_this<BranchAndCutState> {
 public:
  // Reports the first state at once. `stop`: a stop of this run alone (see
  // ExactSettings::stop), beside the process-wide stop signal.
  BranchAndCutState(std::vector<int> best, const char* source, int bound,
                    std::optional<SteadyClock::time_point> deadline,
                    std::function<void(const BranchAndCutProgress&)> progress, std::function<bool()> stop = {});

  // Keeps `columns` (checked to connect), found by `source`, when it beats the best set.
  void Offer(std::vector<int> columns, const char* source);

  // Raises the bound to ceil(value) when that is higher (see RoundUpWithin). Ignored
  // once the current run has refused a solution.
  void RaiseBound(double value);

  // RaiseBound for a bound that CBC read off its tree: taken only when the time is not
  // up once the value is in hand. From the deadline on, LP solves are cut short (see
  // LpDeadline) and CBC closes a node whose LP stopped as if it were infeasible, so
  // its bounds from then on prove nothing; both the deadline and a stop request stay
  // passed once passed, so a value read before this test was read before they were.
  void RaiseBoundInTime(double value);

  // Notes that CBC was refused a disconnected solution, with the cuts that remove it.
  // CBC may then close the node of that solution as solved, so the run's bounds from
  // here on prove nothing.
  void Refuse(std::vector<LabelCut> cuts);

  // Keeps cuts found during a run, for the next run should there be one.
  void Keep(const std::vector<LabelCut>& cuts);

  // Starts a run: returns an empty list when the previous run refused nothing, else
  // the cuts of its refused solutions and those it found; trusts bounds again.
  std::vector<LabelCut> StartRun();

  bool Refused();

  // The time limit has passed, or a stop signal asked the run to end as if it had.
  bool TimeIsUp() const;

  std::vector<int> Best();
  int Bound();
  const char* Source();
  // The bound has reached the best set: it is optimal.
  bool Closed();

  // Seconds since the solver started, and until the deadline (a day without one).
  double Elapsed() const;
  double Remaining() const;

 private:
  void RaiseLocked(double rounded);
  void Report();

  std::mutex mutex_;
  std::vector<int> best_;
  const char* source_;
  int bound_;
  bool refused_ = false;
  std::vector<LabelCut> refusedCuts_;
  std::set<LabelCut> kept_;
  const SteadyClock::time_point start_;
  const StopRule timeIsUp_;
  const std::function<void(const BranchAndCutProgress&)> progress_;
};

}  // namespace mlst
