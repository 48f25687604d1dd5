// What the three programs do alike around their solver: options, help, checks, the
// random source and the guards that turn failures into one line and a status.
#pragma once

#include <boost/program_options.hpp>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "core/draws.h"

namespace mlst {

namespace po = boost::program_options;

// Title lines of the help caption. The first is narrower than the other two; the
// asterisks around it do not line up, and users' scripts may match it as it is.
extern const char* const kRuvoTitle;
extern const char* const kDornikTitle;
extern const char* const kPalvoTitle;

extern const char* const kRuvoUsage;
extern const char* const kDornikUsage;
extern const char* const kPalvoUsage;

// The help caption around a program's title line.
std::string MakeCaption(const std::string& titleLine);

// An empty options description with the caption and the library's default widths.
po::options_description MakeOptionsDescription(const std::string& titleLine);

// Parses the command line into `map` (library default style) and runs notification.
void ParseCommandLine(int argc, const char* const argv[], const po::options_description& options,
                      po::variables_map& map);

// Prints the help text and the usage line; returns the status of a help run.
int PrintHelp(const po::options_description& options, const std::string& usage);

// Prints a start-up message; returns the status of a refused run.
int Refuse(const std::string& message);

// The refusal of a command line without --graph: "No input graph was specified".
extern const char* const kNoGraphMessage;

// Prints the options description and an empty line; the answer to a command line or
// instance that could not be taken. Returns the status.
int PrintGuardFailure(const po::options_description& options);

// Runs the start-up steps (parsing, checks, loading) under the one failure guard: any
// failure they raise prints the options description and an empty line. Running out of
// memory is passed on to RunWithMemoryGuard, whose message names the cause. `steps`
// returns a status to stop with, or nothing to go on; so does this function.
std::optional<int> RunStartupSteps(const po::options_description& options,
                                   const std::function<std::optional<int>()>& steps);

// The empty line and "Graph parameters: |V|=..., |E|=..., |Labels|=..." line.
void PrintGraphParameters(int V, int E, int L);

// Seeds `engine` from the random device, then from `seed` when it is positive. Prints
// one line and returns false when the device cannot be read.
bool SeedRandomSource(std::mt19937_64& engine, int seed);

// The same for the block engine, which then gives the same stream.
bool SeedRandomSource(BlockEngine& engine, int seed);

// Runs a program's body and turns running out of memory into one line and status 1.
// The status passes through OutputStatus.
int RunWithMemoryGuard(const std::function<int()>& body);

// Flushes standard output; returns 1 when it could not be written (a full device, a
// closed descriptor), else `status`. Nothing is printed then: there is nowhere to.
int OutputStatus(int status);

}  // namespace mlst
