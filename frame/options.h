// A program's command line made from its solver's option table: the options of every
// program (--help, --graph, --outpath, --list-options, and --init for a solver that
// takes a start set) around the table's, parsed into the solver's parameters.
#pragma once

#include <boost/program_options.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/option_table.h"
#include "frame/program.h"

namespace mlst {

// Prints the options as JSON lines, one object per option:
// {"name": "tabu", "type": "int", "default": 3, "range": ">= 0", "help": "..."}.
void PrintOptionList(const std::vector<OptionInfo>& options);

// An option's help as the program prints it: for the classic programs the table's text
// alone, for the others with its default and range after it.
std::string HelpText(const char* help, const std::optional<std::string>& fallback, const std::string& range,
                     bool classic);

class CommandLine {
 public:
  // The caption's title line; `initHelp` is the help of --init, nullptr for a program
  // without it.
  template <typename P>
  CommandLine(const std::string& titleLine, const OptionTable<P>& table, const char* initHelp)
      : visible_(MakeOptionsDescription(titleLine)), classic_(table.classic), described_(table.Describe()) {
    visible_.add_options()("help", "produce help message")("graph", po::value<std::string>(&graph),
                                                            "input graph instance file");
    const P defaults{};
    for (const auto& entry : table.entries) {
      const std::optional<std::string> fallback =
          entry.type == OptionType::Flag ? std::nullopt : entry.Text(defaults);
      const std::string help = HelpText(entry.help, fallback, entry.range.Text(entry.type), classic_);
      std::visit(
          [&](auto member) {
            using Field = std::remove_reference_t<decltype(std::declval<P&>().*member)>;
            AddValue<Field>(entry.name, help);
          },
          entry.member);
    }
    if (initHelp != nullptr) visible_.add_options()("init", po::value<std::string>(&init), initHelp);
    visible_.add_options()("outpath", po::value<std::string>(&outpath), "output file (optional)");
    // The classic programs take --list-options only as the one word of a command line
    // and keep it out of their parser, so that their help text and every other command
    // line (a prefix such as --l included) are answered as they always were.
    if (!classic_) visible_.add_options()("list-options", "print the options as JSON lines and exit");
  }

  // Parses the command line (the library's default style) and answers --list-options
  // and --help (or a command line without options); their status, or nothing to go on
  // with the given values stored into `parameters`. A malformed command line throws, for
  // RunStartupSteps to answer.
  template <typename P>
  std::optional<int> Parse(int argc, const char* const argv[], const OptionTable<P>& table, P& parameters,
                           const std::string& usage) {
    if (classic_ && argc == 2 && std::string(argv[1]) == "--list-options") {
      PrintOptionList(described_);
      return 0;
    }
    ParseCommandLine(argc, argv, visible_, map_);
    if (map_.count("list-options")) {
      PrintOptionList(described_);
      return 0;
    }
    if (map_.count("help") || map_.empty()) return PrintHelp(visible_, usage);
    for (const auto& entry : table.entries) {
      std::visit([&](auto member) { Take(entry.name, parameters.*member); }, entry.member);
    }
    return std::nullopt;
  }

  const po::options_description& Visible() const { return visible_; }
  bool Given(const char* name) const { return map_.count(name) > 0; }

  std::string graph;
  std::string init;
  std::string outpath;

 private:
  template <typename Field>
  void AddValue(const char* name, const std::string& help) {
    using T = typename OptionField<Field>::type;
    if constexpr (std::is_same_v<T, bool>) {
      visible_.add_options()(name, help.c_str());
    } else {
      visible_.add_options()(name, po::value<T>(), help.c_str());
    }
  }

  template <typename Field>
  void Take(const char* name, Field& field) {
    using T = typename OptionField<Field>::type;
    if constexpr (std::is_same_v<T, bool>) {
      if (map_.count(name)) field = true;
    } else {
      if (map_.count(name)) field = map_[name].template as<T>();
    }
  }

  po::options_description visible_;
  po::variables_map map_;
  bool classic_;
  std::vector<OptionInfo> described_;
};

}  // namespace mlst
