// Ruvo: greedy covering for the minimum label spanning tree problem.
#include "greedy/ruvo.h"
#include "shared/runframe.h"

int main(int argc, char* argv[]) {
  const RunClock clock;  // first of all: every elapsed time counts from here
  return RunWithMemoryGuard([&] { return RuvoMain(argc, argv, clock); });
}
