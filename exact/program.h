// The mlst-exact program: run frame plus branch and cut in CBC.
#pragma once

#include "shared/clock.h"

// The whole program after the start time was taken; returns the exit status.
int ExactMain(int argc, const char* const argv[], const RunClock& clock);
