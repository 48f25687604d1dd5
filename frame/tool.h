// What the tools around the solvers (converter, picture maker) do alike around their
// work: the help and usage answers, one-line refusals with a status, the memory guard.
#pragma once

#include <boost/program_options.hpp>
#include <functional>
#include <optional>
#include <string>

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

// Runs a tool's body: a ToolRefusal prints "name: message" and ends with its status, a
// LabelSetError ends with status 2, running out of memory with the guard's line.
int RunTool(const char* name, const std::function<int()>& body);

}  // namespace mlst
