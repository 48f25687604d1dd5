/*
 * Turns option descriptions into text, as JSON lines for tools and as annotated help for people.
 */
#include "frame/options.h"

#include <iostream>

namespace mlst {

void PrintOptionList(const std::vector<OptionInfo>& options) {
  for (const OptionInfo& option : options) {
    // The default goes in without Quoted, so it must already be valid JSON.
    std::cout << "{\"name\": " << Quoted(option.name) << ", \"type\": " << Quoted(option.type)
              << ", \"default\": " << option.defaultValue << ", \"range\": " << Quoted(option.range)
              << ", \"help\": " << Quoted(option.help) << "}\n";
  }
  std::cout.flush();
}

std::string HelpText(const char* help, const std::optional<std::string>& fallback, const std::string& range,
                     bool classic) {
  if (classic) return help;
  std::string notes;
  if (fallback) notes = "default " + *fallback;
  // A default of 3 with range ">= 0" gives "(default 3, range >= 0)"; without a default the comma
  // goes too.
  if (!range.empty()) notes += (notes.empty() ? "" : ", ") + std::string("range ") + range;
  return notes.empty() ? std::string(help) : std::string(help) + " (" + notes + ")";
}

}  // namespace mlst
