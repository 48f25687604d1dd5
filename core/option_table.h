// A solver's options as one typed table: each entry names the option as the command line
// does, points at its member of the solver's parameter struct (whose initialiser is its
// default), and gives its range and help. The tables themselves are the MLST_OPTION
// lines of include/mlst/options/*.inc (and crossentropy/, evolutionary/ for the two
// programs outside the library); the programs' option parsers, help texts, refusals and
// --list-options, the library's structs and the Python keywords are all made from them.
#pragma once

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "mlst/mlst.h"

namespace mlst {

enum class OptionType { Int, Real, String, Flag };

// "int", "real", "string" or "flag".
const char* OptionTypeName(OptionType type);

// The values an option may take. A value outside is refused with one line built from
// the range, "The tabu tenure should be a non-negative integer."
class OptionRange {
 public:
  enum class Kind { Any, AtLeast, Above, Between, OpenClosed, Open };

  constexpr OptionRange(Kind kind, double low, double high) : kind_(kind), low_(low), high_(high) {}

  // Words of their own in place of those made from the bounds ("positive integer"),
  // for the messages that users have long seen.
  constexpr OptionRange Say(const char* words) const {
    OptionRange range = *this;
    range.words_ = words;
    return range;
  }
  // The unit of a real value, named in the words: "a positive number of seconds".
  constexpr OptionRange In(const char* unit) const {
    OptionRange range = *this;
    range.unit_ = unit;
    return range;
  }
  // What the value counts per: "4/label" on a parameters line.
  constexpr OptionRange Per(const char* what) const {
    OptionRange range = *this;
    range.per_ = what;
    return range;
  }

  // Whether `value` lies in the range; NaN never does, except in Any.
  bool Holds(double value) const;
  // The range as a short formula: ">= 0", "> 0", "1..1024", "(0, 1]"; empty for Any.
  std::string Text(OptionType type) const;
  // The range in words: "a non-negative integer", "in the (0,1] range".
  std::string Words(OptionType type) const;
  const char* Per() const { return per_; }

 private:
  Kind kind_;
  double low_;
  double high_;
  const char* words_ = nullptr;
  const char* unit_ = nullptr;
  const char* per_ = nullptr;
};

constexpr OptionRange AnyValue() { return OptionRange(OptionRange::Kind::Any, 0, 0); }
constexpr OptionRange AtLeast(double low) { return OptionRange(OptionRange::Kind::AtLeast, low, 0); }
constexpr OptionRange Above(double low) { return OptionRange(OptionRange::Kind::Above, low, 0); }
constexpr OptionRange Between(double low, double high) { return OptionRange(OptionRange::Kind::Between, low, high); }
constexpr OptionRange OpenClosed(double low, double high) {
  return OptionRange(OptionRange::Kind::OpenClosed, low, high);
}
constexpr OptionRange Open(double low, double high) { return OptionRange(OptionRange::Kind::Open, low, high); }

// What the type of a member makes of its option.
template <typename T>
struct OptionValue;
template <>
struct OptionValue<int> {
  static constexpr OptionType type = OptionType::Int;
};
template <>
struct OptionValue<long long> {
  static constexpr OptionType type = OptionType::Int;
};
template <>
struct OptionValue<double> {
  static constexpr OptionType type = OptionType::Real;
};
template <>
struct OptionValue<bool> {
  static constexpr OptionType type = OptionType::Flag;
};
template <>
struct OptionValue<std::string> {
  static constexpr OptionType type = OptionType::String;
};
template <typename T>
struct OptionValue<std::optional<T>> : OptionValue<T> {};

// The type of an option's value: a member's type, or the type inside its optional.
template <typename T>
struct OptionField {
  using type = T;
};
template <typename T>
struct OptionField<std::optional<T>> {
  using type = T;
};

// The value of a member, nothing for an empty optional.
template <typename T>
const T* ValueOf(const T& value) {
  return &value;
}
template <typename T>
const T* ValueOf(const std::optional<T>& value) {
  return value ? &*value : nullptr;
}

// A value as JSON and as the programs print it: integers in decimal, reals in the
// fewest digits that read back the same, flags as true and false.
std::string ValueText(long long value);
std::string ValueText(int value);
std::string ValueText(double value);
std::string ValueText(bool value);
std::string ValueText(const std::string& value);

// `text` as a JSON string, quotes included.
std::string Quoted(const std::string& text);

// One option of the parameter struct P.
template <typename P>
struct OptionEntry {
  using Member = std::variant<int P::*, std::optional<int> P::*, long long P::*, std::optional<long long> P::*,
                              double P::*, std::optional<double> P::*, bool P::*, std::string P::*>;

  template <typename T>
  OptionEntry(const char* name, T P::*member, OptionRange range, const char* noun, const char* help)
      : name(name), member(member), type(OptionValue<T>::type), range(range), noun(noun), help(help) {}

  const char* name;  // as on the command line, without the dashes
  Member member;
  OptionType type;
  OptionRange range;
  const char* noun;  // what the refusal calls it: "tabu tenure"
  const char* help;

  // The member's value in `parameters`, as ValueText writes it; nothing when empty.
  std::optional<std::string> Text(const P& parameters) const {
    return std::visit(
        [&](auto field) -> std::optional<std::string> {
          const auto* value = ValueOf(parameters.*field);
          if (value == nullptr) return std::nullopt;
          return ValueText(*value);
        },
        member);
  }

  // "The <noun> should be <words>." when the value is outside the range, else "".
  std::string Problem(const P& parameters) const {
    return std::visit(
        [&](auto field) -> std::string {
          const auto* value = ValueOf(parameters.*field);
          if constexpr (std::is_arithmetic_v<std::remove_cv_t<std::remove_pointer_t<decltype(value)>>>) {
            if (value != nullptr && !range.Holds(static_cast<double>(*value))) {
              return std::string("The ") + noun + " should be " + range.Words(type) + ".";
            }
          }
          return "";
        },
        member);
  }
};

template <typename P>
struct OptionTable {
  const char* program;
  // The classic programs keep their help texts word for word and do not show
  // --list-options in them.
  bool classic;
  std::vector<OptionEntry<P>> entries;

  // The refusal of the first value out of its range, the options named in `first`
  // before the others; empty when every value is in range.
  std::string Problem(const P& parameters, std::initializer_list<const char*> first = {}) const {
    for (const char* name : first) {
      for (const auto& entry : entries) {
        if (std::string(entry.name) != name) continue;
        if (std::string problem = entry.Problem(parameters); !problem.empty()) return problem;
      }
    }
    for (const auto& entry : entries) {
      if (std::string problem = entry.Problem(parameters); !problem.empty()) return problem;
    }
    return "";
  }

  // The table as the library describes it (mlst::Options).
  std::vector<OptionInfo> Describe() const {
    const P defaults{};
    std::vector<OptionInfo> described;
    for (const auto& entry : entries) {
      OptionInfo info;
      info.name = entry.name;
      info.type = OptionTypeName(entry.type);
      info.defaultValue = entry.Text(defaults).value_or("null");
      if (entry.type == OptionType::String && info.defaultValue != "null") info.defaultValue = Quoted(info.defaultValue);
      info.range = entry.range.Text(entry.type);
      info.help = entry.help;
      described.push_back(std::move(info));
    }
    return described;
  }

  // "name=value" of every option that has a default, the per-what after the value:
  // the parameters line of a program.
  std::string ParameterLine(const P& parameters) const {
    const P defaults{};
    std::string line;
    for (const auto& entry : entries) {
      if (!entry.Text(defaults)) continue;
      const std::optional<std::string> value = entry.Text(parameters);
      if (!line.empty()) line += " ";
      line += std::string(entry.name) + "=" + value.value_or("");
      if (entry.range.Per() != nullptr) line += std::string("/") + entry.range.Per();
    }
    return line;
  }
};

// One entry of a table of the parameter struct P, for the MLST_OPTION lines:
//   #define MLST_OPTION MLST_TABLE_ENTRY
//   #include "mlst/options/search.inc"
#define MLST_TABLE_ENTRY(name, member, type, fallback, range, noun, help) \
  OptionEntry<P>(name, &P::member, range, noun, help),

}  // namespace mlst
