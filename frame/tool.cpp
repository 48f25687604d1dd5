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

int RunTool(const char* name, const std::function<int()>& body) {
  return RunWithMemoryGuard([&] {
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
