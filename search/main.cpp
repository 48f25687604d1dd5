// mlst-search: local search for the minimum label spanning tree problem.
#include "search/program.h"
#include "shared/runframe.h"

int main(int argc, char* argv[]) {
  const RunClock clock;  // first of all: every elapsed time counts from here
  return RunWithMemoryGuard([&] { return SearchMain(argc, argv, clock); });
}
