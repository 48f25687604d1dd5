// What the tools around the solvers (converter, picture maker) do alike around their
// work: the help and usage answers, one-line refusals with a status, the memory guard.
#pragma once

#include <boost/program_options.hpp>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mlst {

// A refused run: one line after the tool's name, and the exit status.
struct ToolRefusal {
  std::string message;
  int status;
};

// The answers to --help (the usage line and the options, status 0) and to a command
// line without arguments (the usage line, status 2); nothing for any other.
std::optional<int> AnswerHelp(int argc, const boost::program_options::variables_map& map, const char* usage,
                              const boost::program_options::options_description& options);

// A tool's command line besides its options: the usage line, the arguments without an
// option name, and the options that must be given, each with the line that refuses its
// absence ("--graph is required").
struct ToolCommandLine {
  const char* usage;
  const boost::program_options::options_description& options;
  const boost::program_options::positional_options_description* positional = nullptr;
  std::vector<std::pair<const char*, const char*>> required;
};

// Parses a tool's command line into `map`: a malformed one and a missing required option
// throw a ToolRefusal (status 2); --help and an empty command line are answered as
// AnswerHelp does, with their status; nothing when the tool goes on.
std::optional<int> ParseToolCommandLine(int argc, const char* const argv[], const ToolCommandLine& line,
                                        boost::program_options::variables_map& map);

// Runs a tool's body: a ToolRefusal prints "name: message" and ends with its status, a
// LabelSetError ends with status 2, running out of memory with the guard's line.
int RunTool(const char* name, const std::function<int()>& body);

}  // namespace mlst
