// Settings that every CBC run of this package shares.
#pragma once

class CbcModel;

namespace mlst {

// Sets the log levels of CBC and its LP solver (silent unless `verbose`), the thread
// count, and a wall-clock limit of `seconds` for the search when it is positive (CBC
// looks at it between LP solves; an LP solve itself is not limited here). Call after
// the model has taken its solver.
void ConfigureCbcModel(CbcModel& model, bool verbose, int threads, double seconds);

}  // namespace mlst
