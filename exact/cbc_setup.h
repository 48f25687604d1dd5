// Settings that every CBC run of this package shares.
#pragma once

class CbcModel;

// Sets the log levels of CBC and its LP solver (silent unless `verbose`), the thread
// count, and a wall-clock limit of `seconds` when it is positive, for the search and
// for each LP solve. Call after the model has taken its solver.
void ConfigureCbcModel(CbcModel& model, bool verbose, int threads, double seconds);
