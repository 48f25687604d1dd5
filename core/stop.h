// A graceful stop on SIGINT or SIGTERM, for solvers that search until a time limit.
//
// The rule every such program follows: the first SIGINT or SIGTERM asks the search to
// stop at its next safe point, exactly as if the time limit had been reached there: the
// program prints its summary with the best set found, writes its result file and exits
// with status 128 + the signal number (130 for SIGINT, 143 for SIGTERM), so that a
// caller can tell an interrupted run from a finished one. A second signal ends the
// process at once, with the signal's default action.
//
// Usage: call InstallStopHandlers() once the instance is loaded, before the first line
// about the search is printed (until then there is nothing to save, and the default
// action ends the program at once); test StopRequested() wherever the time limit is
// tested (SearchDeadline does both); return StopStatus(status) from the program. A
// program that ends on its own without a time limit and holds no usable answer before
// it ends (the greedy Ruvo) does not install them: a signal ends it at once.
#pragma once

namespace mlst {

// Installs the handlers of SIGINT and SIGTERM. Each handler runs once: it records the
// signal and the signal's default action is back for the next one.
void InstallStopHandlers();

// Whether a stop signal has arrived since InstallStopHandlers. Cheap (one load) and safe
// on any thread.
bool StopRequested();

// The number of the signal that asked for the stop, 0 when none did.
int StopSignal();

// 128 + the stop signal when one arrived, else `status`.
int StopStatus(int status);

}  // namespace mlst
