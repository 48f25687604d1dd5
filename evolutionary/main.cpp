// PALVO: evolutionary multi-objective search for the minimum label spanning tree problem.
#include "evolutionary/palvo.h"
#include "shared/runframe.h"

int main(int argc, char* argv[]) {
  const RunClock clock;  // first of all: every elapsed time counts from here
  return RunWithMemoryGuard([&] { return PalvoMain(argc, argv, clock); });
}
