/*
 * Holds the fixed texts and the guards that a program wraps around its solver. RunWithMemoryGuard
 * is the outer guard and RunStartupSteps the inner one: the inner answers start-up failures with
 * the options description but lets memory failures through to the outer. A status that comes back
 * through the outer guard also passes OutputStatus, which checks that the printed text could be
 * written.
 */
#include "frame/program.h"

#include <iostream>
#include <new>

#include "core/memory.h"
#include "core/seed.h"

namespace mlst {

const char* const kRuvoTitle = "* RUVO package for minimum label spanning tree               * ";
const char* const kDornikTitle =
    "* Cross-Entropy package for minimum label spanning tree (Dornik)   * ";
const char* const kPalvoTitle =
    "* PALVO package for minimum label spanning tree                    * ";

const char* const kRuvoUsage =
    " (Usage example: Ruvo --graph <path to grpah> --seed <seed> --outpath <outpath for external "
    "output analysis>)";
const char* const kDornikUsage =
    " (Usage example: Dornik --graph <path to grpah> --N 1000 --t <time limit> --rho 0.1 --alpha "
    "0.7)";
const char* const kPalvoUsage =
    " (Usage example: PALVO --graph <path to grpah> --t <time limit> --seed <seed> --outpath "
    "<outpath for external output analysis>)";

const char* const kNoGraphMessage = "No input graph was specified";

std::string MakeCaption(const std::string& titleLine) {
  const std::string stars(68, '*');
  return "\n" + stars + " \n" + titleLine + "\n" + stars + "\nAllowed options";
}

po::options_description MakeOptionsDescription(const std::string& titleLine) {
  // The second argument is the least width kept for the descriptions, half of the line.
  const unsigned width = po::options_description::m_default_line_length;
  return po::options_description(MakeCaption(titleLine), width, width / 2);
}

void ParseCommandLine(int argc, const char* const argv[], const po::options_description& options,
                      po::variables_map& map) {
  // The order matters: store fills the map, and only notify copies values into the variables bound
  // with po::value, such as CommandLine::graph.
  po::store(po::parse_command_line(argc, argv, options), map);
  po::notify(map);
}

int PrintHelp(const po::options_description& options, const std::string& usage) {
  std::cout << options << "\n" << usage << std::endl;
  // A help run ends with 1, as a refused one does, so the status alone does not tell them apart.
  return 1;
}

int Refuse(const std::string& message) {
  std::cout << message << std::endl;
  return 1;
}

int PrintGuardFailure(const po::options_description& options) {
  std::cout << options << std::endl;
  return 1;
}

std::optional<int> RunStartupSteps(const po::options_description& options,
                                   const std::function<std::optional<int>()>& steps) {
  try {
    return steps();
  } catch (const std::bad_alloc&) {
    // These two handlers must stand before the catch-all, which would otherwise answer a memory
    // shortage with the options description.
    throw;
  } catch (const std::length_error&) {
    throw;
  } catch (...) {
    return PrintGuardFailure(options);
  }
}

void PrintGraphParameters(int V, int E, int L) {
  std::cout << "\nGraph parameters: |V|=" << V << ", |E|=" << E << ", |Labels|=" << L << "\n";
}

bool SeedRandomSource(std::mt19937_64& engine, int seed) {
  // False leaves the message already printed, so the caller needs only to stop.
  if (SeedEngine(engine, seed)) return true;
  std::cout << kNoRandomDeviceMessage << std::endl;
  return false;
}

bool SeedRandomSource(BlockEngine& engine, int seed) {
  if (SeedEngine(engine, seed)) return true;
  std::cout << kNoRandomDeviceMessage << std::endl;
  return false;
}

int RunWithMemoryGuard(const std::function<int()>& body) {
  // Stays 1 when the body throws before it returns a status.
  int status = 1;
  try {
    status = body();
  } catch (const std::bad_alloc&) {
    std::cout << kNotEnoughMemoryMessage << std::endl;
  } catch (const std::length_error&) {
    std::cout << kNotEnoughMemoryMessage << std::endl;
  }
  return OutputStatus(status);
}

int OutputStatus(int status) {
  std::cout.flush();
  // A status that already reports a failure is kept; only a success is turned into 1.
  if (!std::cout && status == 0) return 1;
  return status;
}

}  // namespace mlst
