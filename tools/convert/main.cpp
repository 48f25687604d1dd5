// mlst-convert: turns an instance file of a format in public use into the package's
// format.
//   status 0  converted and written
//   status 1  the input cannot be read or does not fit its format (one line
//             "path:line: what is wrong"), or the output cannot be written
//   status 2  a refused command line
#include <sys/stat.h>

#include <algorithm>
#include <boost/program_options.hpp>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "frame/atomic_file.h"
#include "core/memory.h"
#include "frame/program.h"
#include "frame/tool.h"
#include "tools/convert/convert.h"

namespace mlst {

namespace {

const char* const kUsage = "Usage: mlst-convert [--from col|dmcs|names] [--base 0|1] INPUT --out OUTPUT";

// The input's text, up to its end or up to and including its first NUL byte: a file
// with one is not text (Convert names its line), and /dev/zero or a sparse file ends
// there at once. The text grows only after asking for the memory, so that no input, a
// pipe or a device as much as a regular file, is read without bound.
std::string ReadInput(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) throw ToolRefusal{"cannot read " + path, 1};
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw ToolRefusal{"cannot read " + path, 1};
  // The text, its edges and the output are all held at once.
  constexpr std::uint64_t kHeldPerByte = 5;
  std::string text;
  if (S_ISREG(status.st_mode)) {
    RequireMemory(static_cast<std::uint64_t>(status.st_size), kHeldPerByte);
    text.reserve(static_cast<std::size_t>(status.st_size));
  }
  std::vector<char> chunk(1 << 16);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (text.size() + got > text.capacity()) {
      const std::size_t grown = std::max(2 * text.capacity(), text.size() + got);
      RequireMemory(grown, kHeldPerByte);
      text.reserve(grown);
    }
    const char* nul = static_cast<const char*>(std::memchr(chunk.data(), '\0', got));
    text.append(chunk.data(), nul == nullptr ? got : static_cast<std::size_t>(nul - chunk.data()) + 1);
    if (nul != nullptr) break;
  }
  if (in.bad()) throw ToolRefusal{"cannot read " + path, 1};
  return text;
}

// Writing the output over the input would lose the source, also when the two names
// reach one file through a link. (A device or a pipe, such as one terminal for
// /dev/stdin and /dev/stdout, loses nothing.)
void RefuseOutputOverInput(const std::string& input, const std::string& out) {
  struct stat in {}, target {};
  if (stat(input.c_str(), &in) == 0 && S_ISREG(in.st_mode) && stat(out.c_str(), &target) == 0 &&
      in.st_dev == target.st_dev && in.st_ino == target.st_ino) {
    throw ToolRefusal{"--out " + out + " is the input file itself; give another output", 2};
  }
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
  const ToolCommandLine line{kUsage, options, &positional, {{"input", "no input file given"}, {"out", "--out is required"}}};
  if (const auto answered = ParseToolCommandLine(argc, argv, line, map)) return *answered;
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

  RefuseOutputOverInput(input, out);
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

}  // namespace mlst

int main(int argc, char* argv[]) {
  return mlst::RunTool("mlst-convert", [&] { return mlst::Run(argc, argv); });
}
