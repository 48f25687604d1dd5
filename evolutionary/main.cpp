// PALVO: evolutionary multi-objective search for the minimum label spanning tree problem.
#include "evolutionary/palvo.h"
#include "frame/program.h"

int main(int argc, char* argv[]) {
  const mlst::RunClock clock;  // first of all: every elapsed time counts from here
  return mlst::RunWithMemoryGuard([&] { return mlst::PalvoMain(argc, argv, clock); });
}
