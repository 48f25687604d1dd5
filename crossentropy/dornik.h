// The Dornik program: run frame plus the cross-entropy driver.
#pragma once

#include "core/clock.h"

namespace mlst {

// The whole program after the start time was taken; returns the exit status.
int DornikMain(int argc, const char* const argv[], const RunClock& clock);

}  // namespace mlst
