// mlst-exact: proven optima of minimum label spanning tree instances, by branch and cut.
#include "hybrid/program.h"
#include "shared/runframe.h"

int main(int argc, char* argv[]) {
  const RunClock clock;  // first of all: every elapsed time counts from here
  return RunWithMemoryGuard([&] { return ExactMain(argc, argv, clock); });
}
