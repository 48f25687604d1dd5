// mlst-generate: writes random instances, or instances with a planted optimum, for the
// solvers, the tests and the benchmarks. Everything goes to standard output; a refused
// run prints one line and ends with status 1.
#include <boost/program_options.hpp>
#include <charconv>
#include <iostream>
#include <new>
#include <string>

#include "frame/program.h"
#include "core/generator.h"
#include "tools/generate/writer.h"

namespace mlst {

namespace {

const char* const kUsage =
    "Usage: mlst-generate --vertices N --labels L --density D --seed S [--connected] [--max-tries K] "
    "--out PATH\n"
    "       mlst-generate --planted --vertices N --labels L --per-label B --seed S --out PATH";

// Returns the exit status so that a caller can print and leave in one statement, "return
// Fail(...)".
int Fail(const std::string& message) {
  std::cout << "mlst-generate: " << message << std::endl;
  return 1;
}

// The shortest text that reads back as the same double.
std::string NumberText(double value) {
  // The shortest form of a double needs far fewer than 64 characters, so the conversion cannot run
  // out of room and its error code is not looked at.
  char text[64];
  const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
  return std::string(text, end);
}

// What defines the instance's class, and the command that makes the same file again (its
// options in a fixed order, without --out: the same instance under another path has the
// same content).
void AddComments(GeneratedInstance& instance, bool planted, int perLabel, double density, bool connected,
                 int maxTries, bool triesGiven, long long seed) {
  // For 10 vertices, 3 labels, density 0.1 and seed 7 the comments become "density 0.1" and then
  // "generated-by mlst-generate --vertices 10 --labels 3 --density 0.1 --seed 7". The class line
  // is pushed first, the command last.
  std::string command = "generated-by mlst-generate";
  if (planted) command += " --planted";
  command += " --vertices " + std::to_string(instance.vertices) + " --labels " + std::to_string(instance.labels);
  if (planted) {
    instance.comments.push_back("per-label " + std::to_string(perLabel));
    command += " --per-label " + std::to_string(perLabel);
  } else {
    instance.comments.push_back("density " + NumberText(density));
    command += " --density " + NumberText(density);
  }
  command += " --seed " + std::to_string(seed);
  if (connected) command += " --connected";
  // Written only when the option was typed: an explicit "--max-tries 100" draws the same instance
  // as the default but gives a file with a different comment.
  if (triesGiven) command += " --max-tries " + std::to_string(maxTries);
  instance.comments.push_back(command);
}

// Settles which options go together before generating, then generates, adds the comments and
// writes. Every refusal returns through Fail with status 1.
int Run(int argc, const char* const argv[]) {
  int vertices = 0;
  int labels = 0;
  double density = 0.0;
  long long seed = 0;
  bool connected = false;
  int maxTries = 100;
  bool planted = false;
  int perLabel = 0;
  std::string out;

  po::options_description options("Options");
  options.add_options()
      ("help", "print this help")
      ("vertices", po::value<int>(&vertices), "number of vertices N")
      ("labels", po::value<int>(&labels), "number of labels L")
      ("density", po::value<double>(&density), "random: probability that a vertex pair is an edge")
      ("connected", po::bool_switch(&connected), "random: redraw until the instance is connected")
      ("max-tries", po::value<int>(&maxTries)->default_value(100), "random: draws allowed with --connected")
      ("planted", po::bool_switch(&planted), "plant a known optimum (printed as 'optimum k')")
      ("per-label", po::value<int>(&perLabel), "planted: edges of every label")
      ("seed", po::value<long long>(&seed), "seed; the same arguments give the same file")
      ("out", po::value<std::string>(&out), "path of the instance file to write");

  po::variables_map map;
  try {
    ParseCommandLine(argc, argv, options, map);
  } catch (const po::error& error) {
    return Fail(error.what());
  }
  // Answered before the required options are checked, so "--help" works alone.
  if (map.count("help")) {
    std::cout << kUsage << "\n\n" << options;
    return 0;
  }
  if (argc <= 1) return Fail("no arguments; see --help");

  // An option with a default is in the map even when nobody typed it, so count alone would be true
  // on every run; defaulted() tells the two apart.
  const bool triesGiven = map.count("max-tries") && !map["max-tries"].defaulted();
  // Tests presence, not value, so "--seed 0" counts as given. The first missing name in this order
  // is the one reported.
  for (const char* name : {"vertices", "labels", "seed", "out"}) {
    if (!map.count(name)) return Fail(std::string("--") + name + " is required");
  }
  // The seed is cast to an unsigned type below, where -1 would turn into 2^64 - 1.
  if (seed < 0) return Fail("--seed must be 0 or more");
  if (planted) {
    if (!map.count("per-label")) return Fail("--per-label is required with --planted");
    for (const char* name : {"density", "connected", "max-tries"}) {
      // Each name needs its own test: "connected" is a switch and "max-tries" has a default, so
      // both are in the map even when absent from the command line. Only "density" can be judged
      // by count.
      const bool given = std::string(name) == "connected" ? connected
                         : std::string(name) == "max-tries" ? triesGiven
                                                             : map.count(name) > 0;
      if (given) return Fail(std::string("--") + name + " is for random instances, not with --planted");
    }
  } else {
    if (!map.count("density")) return Fail("--density is required (or --planted with --per-label)");
    if (map.count("per-label")) return Fail("--per-label needs --planted");
    if (triesGiven && !connected) return Fail("--max-tries needs --connected");
  }

  GeneratedInstance instance;
  // Stays empty on success; otherwise it holds the message to print.
  std::optional<std::string> error;
  if (planted) {
    // The fields are filled by position, and the neighbouring ints would compile in any order, so
    // keep them in step with the struct.
    error = GeneratePlanted({vertices, labels, perLabel, static_cast<std::uint64_t>(seed)}, instance);
  } else {
    error = GenerateRandom({vertices, labels, density, static_cast<std::uint64_t>(seed), connected, maxTries},
                           instance);
  }
  if (error) return Fail(*error);
  // Has to follow generation, because it reads the vertex and label counts from the instance, and
  // precede the write, which puts the comments in the file.
  AddComments(instance, planted, perLabel, density, connected, maxTries, triesGiven, seed);
  if (const auto writeError = WriteInstanceFile(instance, out)) return Fail(*writeError);
  // Printed after the write succeeded, so a caller that reads an optimum also has the file.
  if (planted) std::cout << "optimum " << instance.optimum << std::endl;
  return 0;
}

}  // namespace

}  // namespace mlst

int main(int argc, char* argv[]) {
  using namespace mlst;
  try {
    return OutputStatus(Run(argc, argv));
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory for this instance");
  } catch (const std::length_error&) {
    return Fail("not enough memory for this instance");
  }
}
