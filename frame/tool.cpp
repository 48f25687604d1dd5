/*
 * Gives tools one way to end early: parsing returns a status for help or throws a ToolRefusal, and
 * RunTool, wrapped around the tool's body, turns that exception into a printed line and an exit
 * status.
 */
#include "frame/tool.h"

#include <iostream>

#include "frame/result_file.h"
#include "frame/program.h"

namespace mlst {

std::optional<int> AnswerHelp(int argc, const boost::program_options::variables_map& map, const char* usage,
                              const boost::program_options::options_description& options) {
  if (map.count("help")) {
    std::cout << usage << "\n\n" << options;
    return 0;
  }
  if (argc <= 1) {
    std::cout << usage << std::endl;
    return 2;
  }
  return std::nullopt;
}

std::optional<int> ParseToolCommandLine(int argc, const char* const argv[], const ToolCommandLine& line,
                                        boost::program_options::variables_map& map) {
  namespace po = boost::program_options;
  try {
    po::command_line_parser parser(argc, argv);
    parser.options(line.options);
    if (line.positional != nullptr) parser.positional(*line.positional);
    po::store(parser.run(), map);
    po::notify(map);
  } catch (const po::error& error) {
    throw ToolRefusal{error.what(), 2};
  }
  // Help is answered before the required options are checked, so --help alone is not refused for a
  // missing option.
  if (const std::optional<int> answered = AnswerHelp(argc, map, line.usage, line.options)) return answered;
  for (const auto& [name, refusal] : line.required) {
    if (!map.count(name)) throw ToolRefusal{refusal, 2};
  }
  return std::nullopt;
}

int RunTool(const char* name, const std::function<int()>& body) {
  return RunWithMemoryGuard([&] {
    // The try sits inside the guard: these two exception types end here, while std::bad_alloc
    // passes through to RunWithMemoryGuard.
    try {
      return body();
    } catch (const ToolRefusal& refusal) {
      std::cout << name << ": " << refusal.message << std::endl;
      return refusal.status;
    } catch (const LabelSetError& error) {
      std::cout << name << ": " << error.message << std::endl;
      return 2;
    }
  });
}

}  // namespace mlst
