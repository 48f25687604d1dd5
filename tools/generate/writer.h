// The instance format of the solvers: an optional "c optimum k" comment, the instance's other
// comment lines (its class, how it was made), the problem line "p V E L", then one "e u v l"
// line per edge.
#pragma once

#include <optional>
#include <string>

#include "core/generator.h"

namespace mlst {

// The whole file as text.
std::string FormatInstance(const GeneratedInstance& instance);

// Replaces the file at `path` whole or not at all; returns a one-line message when it
// cannot be written, and the old file is then untouched.
std::optional<std::string> WriteInstanceFile(const GeneratedInstance& instance, const std::string& path);

}  // namespace mlst
