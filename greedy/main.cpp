// Ruvo: greedy covering for the minimum label spanning tree problem.
#include "greedy/ruvo.h"
#include "frame/program.h"

int main(int argc, char* argv[]) {
  const mlst::RunClock clock;  // first of all: every elapsed time counts from here
  return mlst::RunWithMemoryGuard([&] { return mlst::RuvoMain(argc, argv, clock); });
}
