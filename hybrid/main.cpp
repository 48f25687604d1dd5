// mlst-exact: proven optima of minimum label spanning tree instances, by branch and cut.
#include "hybrid/program.h"
#include "frame/program.h"

int main(int argc, char* argv[]) {
  const mlst::RunClock clock;  // first of all: every elapsed time counts from here
  return mlst::RunWithMemoryGuard([&] { return mlst::ExactMain(argc, argv, clock); });
}
