/*
 * Turns option types, values and ranges into text, and tests values against ranges.
 * OptionRange::Text and OptionRange::Words write their bounds through the double overload of
 * ValueText, so a bound reads the same in a formula and in a refusal. Each of the two picks its
 * form by the kind of range and by whether the option is an integer. The functions share no state
 * beyond the range object they read.
 */
#include "core/option_table.h"

#include <cstdlib>

namespace mlst {

const char* OptionTypeName(OptionType type) {
  switch (type) {
    case OptionType::Int:
      return "int";
    case OptionType::Real:
      return "real";
    case OptionType::String:
      return "string";
    case OptionType::Flag:
      return "flag";
  }
  return "";
}

std::string ValueText(long long value) { return std::to_string(value); }

// An int converts equally well to long long, double and bool, so without this overload the call
// would be ambiguous.
std::string ValueText(int value) { return std::to_string(value); }

std::string ValueText(double value) {
  if (!std::isfinite(value)) return value != value ? "nan" : (value > 0 ? "inf" : "-inf");
  char text[32];
  // Tries ever more digits until the text reads back as the same double: 0.125 fails with one and
  // two digits and stops at three. Seventeen digits are enough for any finite double.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string ValueText(bool value) { return value ? "true" : "false"; }

std::string ValueText(const std::string& value) { return value; }

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The one-sided kinds carry 0 as their unused upper bound, so their cases must not test high_.
bool OptionRange::Holds(double value) const {
  // Written so that NaN fails every bounded range.
  switch (kind_) {
    case Kind::Any:
      return true;
    case Kind::AtLeast:
      return value >= low_;
    case Kind::Above:
      return value > low_;
    case Kind::Between:
      return value >= low_ && value <= high_;
    case Kind::OpenClosed:
      return value > low_ && value <= high_;
    case Kind::Open:
      return value > low_ && value < high_;
  }
  return false;
}

std::string OptionRange::Text(OptionType type) const {
  const std::string low = ValueText(low_);
  const std::string high = ValueText(high_);
  switch (kind_) {
    case Kind::Any:
      return "";
    case Kind::AtLeast:
      return ">= " + low;
    case Kind::Above:
      return "> " + low;
    case Kind::Between:
      // Bounds 1 and 8 give "1..8" for an integer and "[1, 8]" for any other type.
      return type == OptionType::Int ? low + ".." + high : "[" + low + ", " + high + "]";
    case Kind::OpenClosed:
      return "(" + low + ", " + high + "]";
    case Kind::Open:
      return "(" + low + ", " + high + ")";
  }
  return "";
}

std::string OptionRange::Words(OptionType type) const {
  // Words set with Say replace everything below, the unit included.
  if (words_ != nullptr) return words_;
  const std::string low = ValueText(low_);
  const std::string high = ValueText(high_);
  const bool integer = type == OptionType::Int;
  const std::string of = unit_ != nullptr ? std::string(" of ") + unit_ : "";
  switch (kind_) {
    case Kind::Any:
      return "any value";
    case Kind::AtLeast:
      // The + binds tighter than ?:, so here the unit joins only the wording for a number.
      if (low_ == 0) return integer ? "a non-negative integer" : "a non-negative number" + of;
      if (low_ == 1 && integer) return "a positive integer";
      return (integer ? "an integer of at least " : "a number of at least ") + low + of;
    case Kind::Above:
      if (low_ == 0) return integer ? "a positive integer" : "a positive number" + of;
      return (integer ? "an integer above " : "a number above ") + low + of;
    case Kind::Between:
      return integer ? "a whole number from " + low + " to " + high : "in the [" + low + "," + high + "] range";
    case Kind::OpenClosed:
      return "in the (" + low + "," + high + "] range";
    case Kind::Open:
      return "in the (" + low + "," + high + ") range";
  }
  return "";
}

}  // namespace mlst
