/*
 * Both overloads end in ReadInstanceFile; since a returned error ends the process here, a caller
 * that regains control has a loaded instance.
 */
#include "frame/load.h"

#include <cstdlib>
#include <iostream>

namespace mlst {

void LoadInstance(const std::string& path, EdgesByLabel& edgesByLabel, int& E, int& V, int& L) {
  if (const auto error = ReadInstanceFile(path, edgesByLabel, E, V, L)) {
    if (error->line == 0) {
      std::cout << "Error in openening file " << std::endl;
    } else {
      std::cout << path << ":" << error->line << ": " << error->message << std::endl;
    }
    std::exit(1);
  }
}

void LoadInstance(const std::string& path, LoadedInstance& instance) {
  LoadInstance(path, instance.edgesByLabel, instance.E, instance.V, instance.L);
}

}  // namespace mlst
