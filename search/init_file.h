// The start set of an improve run, read from any solver's result file.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Reads the label list on the first line of the result file at `path` (labels joined by
// ","; an empty line is the empty set; what follows the first line is not read) into
// `labels`, for an instance with L labels. Returns one line "path: what is wrong" when
// the file cannot be read, holds "-1" (a run without a set), names something that is
// not a label of the instance, or names a label twice.
std::optional<std::string> ReadInitialSet(const std::string& path, int L, std::vector<int>& labels);
