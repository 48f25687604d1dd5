// Dornik: cross-entropy search for the minimum label spanning tree problem.
#include "crossentropy/dornik.h"
#include "shared/runframe.h"

int main(int argc, char* argv[]) {
  const RunClock clock;  // first of all: every elapsed time counts from here
  return RunWithMemoryGuard([&] { return DornikMain(argc, argv, clock); });
}
