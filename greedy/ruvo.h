// The Ruvo program: run frame plus greedy covering.
#pragma once

#include "core/clock.h"

namespace mlst {

// The whole program after the start time was taken; returns the exit status.
int RuvoMain(int argc, const char* const argv[], const RunClock& clock);

}  // namespace mlst
