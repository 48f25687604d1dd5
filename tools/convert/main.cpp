// mlst-convert: turns an instance file of a format in public use into the package's
// format.
//   status 0  converted and written
//   status 1  the input cannot be read or does not fit its format (one line
//             "path:line: what is wrong"), or the output cannot be written
//   status 2  a refused command line
#include <sys/stat.h>

#include <boost/program_options.hpp>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <variant>

#include "shared/atomic_file.h"
#include "shared/memory.h"
#include "shared/runframe.h"
#include "shared/tool.h"
#include "tools/convert/convert.h"

namespace {

const char* const kUsage = "Usage: mlst-convert [--from col|dmcs|names] [--base 0|1] INPUT --out OUTPUT";

std::string ReadInput(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) throw ToolRefusal{"cannot read " + path, 1};
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw ToolRefusal{"cannot read " + path, 1};
  // The text, its edges and the output are all held at once.
  if (S_ISREG(status.st_mode)) RequireMemory(static_cast<std::uint64_t>(status.st_size), 5);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw ToolRefusal{"cannot read " + path, 1};
  return content.str();
}

int Run(int argc, const char* const argv[]) {
  std::string input, out, from;
  int base = -1;
  po::options_description options("Options");
  options.add_options()
      ("help", "print this help")
      ("input", po::value<std::string>(&input), "the file to convert (also the first argument without an option)")
      ("out", po::value<std::string>(&out), "the instance file to write")
      ("from", po::value<std::string>(&from), "the input's format: col, dmcs or names (detected when not given)")
      ("base", po::value<int>(&base), "col and dmcs: 1 when vertices and labels count from 1, 0 from 0 (detected "
                                      "when not given)")
      ("ignore-edge-count", "accept a header whose edge count differs from the edge lines; E is the number read");
  po::positional_options_description positional;
  positional.add("input", 1);
  po::variables_map map;
  try {
    po::store(po::command_line_parser(argc, argv).options(options).positional(positional).run(), map);
    po::notify(map);
  } catch (const po::error& error) {
    throw ToolRefusal{error.what(), 2};
  }
  if (const std::optional<int> answered = AnswerHelp(argc, map, kUsage, options)) return *answered;
  if (!map.count("input")) throw ToolRefusal{"no input file given", 2};
  if (!map.count("out")) throw ToolRefusal{"--out is required", 2};
  ConvertOptions convert;
  if (map.count("from")) {
    convert.from = FormatFromName(from);
    if (!convert.from) throw ToolRefusal{"unknown format '" + from + "'; the formats are col, dmcs and names", 2};
  }
  if (map.count("base")) {
    if (base != 0 && base != 1) throw ToolRefusal{"--base is 0 or 1", 2};
    if (convert.from == SourceFormat::kNames) throw ToolRefusal{"--base does not apply to names, which has no numbers", 2};
    convert.base = base;
  }
  convert.ignoreEdgeCount = map.count("ignore-edge-count") > 0;

  const std::string text = ReadInput(input);
  if (convert.base && !convert.from && DetectFormat(text) == SourceFormat::kNames) {
    throw ToolRefusal{"--base does not apply to names, which has no numbers", 2};
  }
  const auto converted = Convert(text, input, convert);
  if (const auto* error = std::get_if<ConvertError>(&converted)) {
    std::cout << input << ":" << error->line << ": " << error->message << std::endl;
    return 1;
  }
  const ConvertedInstance& instance = std::get<ConvertedInstance>(converted);
  const std::string written = ReplaceFileAtomically(out, FormatInstance(instance));
  if (!written.empty()) throw ToolRefusal{written, 1};
  std::cout << "converted " << FormatName(instance.format) << " to " << out << ": " << instance.V << " vertices, "
            << instance.E << " edges, " << instance.L << " labels" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  return RunTool("mlst-convert", [&] { return Run(argc, argv); });
}
