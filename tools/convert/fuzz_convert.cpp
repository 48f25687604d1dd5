// Feeds arbitrary bytes to every reader of the converter: a refusal names a line of the
// text in one line of words; an accepted text becomes an instance that the solvers'
// loader reads with the same counts and edges.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "core/instance.h"
#include "tools/convert/convert.h"

namespace mlst {

namespace {

// Loading back allocates one list per declared label; beyond this the check is skipped
// to keep the fuzzer within its memory limit.
constexpr int kMaxLoadedLabels = 1 << 20;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

}  // namespace mlst

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mlst;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  for (const std::optional<SourceFormat> from :
       {std::optional<SourceFormat>(), std::optional<SourceFormat>(SourceFormat::kCol),
        std::optional<SourceFormat>(SourceFormat::kDmcs), std::optional<SourceFormat>(SourceFormat::kNames)}) {
    ConvertOptions options;
    options.from = from;
    const auto converted = Convert(text, "fuzz", options);
    if (const auto* error = std::get_if<ConvertError>(&converted)) {
      Require(error->line >= 1 && error->line <= lines);
      Require(!error->message.empty() && error->message.find('\n') == std::string::npos);
      continue;
    }
    const ConvertedInstance& instance = std::get<ConvertedInstance>(converted);
    Require(instance.V >= 0 && instance.L >= 0 && instance.E == static_cast<int>(instance.edges.size()));
    for (const ConvertedEdge& e : instance.edges) {
      Require(e.u >= 0 && e.u < instance.V && e.v >= 0 && e.v < instance.V && e.label >= 0 && e.label < instance.L);
    }
    if (instance.L > kMaxLoadedLabels) continue;
    std::istringstream in(FormatInstance(instance));
    EdgesByLabel edgesByLabel;
    int E = 0, V = 0, L = 0;
    Require(!ParseInstance(in, edgesByLabel, E, V, L));
    Require(V == instance.V && E == instance.E && L == instance.L);
    std::size_t loaded = 0;
    for (const auto& edges : edgesByLabel) loaded += edges.size();
    Require(loaded == instance.edges.size());
  }
  return 0;
}
