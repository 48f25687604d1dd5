// The mlst-search program: run frame plus the local search.
#pragma once

#include "core/clock.h"

namespace mlst {

// The whole program after the start time was taken; returns the exit status.
int SearchMain(int argc, const char* const argv[], const RunClock& clock);

}  // namespace mlst
