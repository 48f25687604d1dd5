// Dornik: cross-entropy search for the minimum label spanning tree problem.
#include "crossentropy/dornik.h"
#include "frame/program.h"

int main(int argc, char* argv[]) {
  const mlst::RunClock clock;  // first of all: every elapsed time counts from here
  return mlst::RunWithMemoryGuard([&] { return mlst::DornikMain(argc, argv, clock); });
}
