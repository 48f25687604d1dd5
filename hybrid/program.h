// The mlst-exact program: run frame plus branch and cut in CBC with the local search
// as its incumbent finder.
#pragma once

#include "core/clock.h"

namespace mlst {

// The whole program after the start time was taken; returns the exit status.
int ExactMain(int argc, const char* const argv[], const RunClock& clock);

}  // namespace mlst
