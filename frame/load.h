// Loading a program's or a tool's instance: the loader's refusal is printed as one line
// and ends the process.
#pragma once

#include <string>

#include "core/instance.h"

namespace mlst {

// Reads the instance file at `path`. When the file cannot be opened or is malformed it
// prints one line on standard output and ends the process with status 1.
void LoadInstance(const std::string& path, EdgesByLabel& edgesByLabel, int& E, int& V, int& L);
void LoadInstance(const std::string& path, LoadedInstance& instance);

}  // namespace mlst
