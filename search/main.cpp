// mlst-search: local search for the minimum label spanning tree problem.
#include "search/program.h"
#include "frame/program.h"

int main(int argc, char* argv[]) {
  const mlst::RunClock clock;  // first of all: every elapsed time counts from here
  return mlst::RunWithMemoryGuard([&] { return mlst::SearchMain(argc, argv, clock); });
}
