// Every option that a solver program's --list-options prints is taken by the program, by
// the library (the member of its options of the same name) and by the Python module (the
// keyword), and a value out of the option's range is refused with the same words by all
// three; so is the same bad label set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "mlst/mlst.h"
#include "tests/support/process.h"

namespace {

const std::string kInstance = std::string(MLST_SOURCE_DIR) + "/examples/small.txt";

struct Listed {
  std::string name, type, fallback, range;
};

// The text of `key`'s value in one line of --list-options: a quoted string without its
// quotes, or the bare JSON value; nothing when the key is missing.
std::optional<std::string> Field(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\": ";
  const std::size_t at = line.find(start);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t value = at + start.size();
  if (line[value] == '"') {
    const std::size_t end = line.find('"', value + 1);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(value + 1, end - value - 1);
  }
  return line.substr(value, line.find(',', value) - value);
}

std::vector<Listed> ListOptions(const std::string& program) {
  const ProcessResult run = RunProgram(program, {"--list-options"});
  EXPECT_EQ(run.status, 0) << program;
  std::vector<Listed> listed;
  std::istringstream lines(run.out);
  for (std::string text; std::getline(lines, text);) {
    const auto name = Field(text, "name"), type = Field(text, "type"), fallback = Field(text, "default"),
               range = Field(text, "range"), help = Field(text, "help");
    const bool whole = name && type && fallback && range && help && text.front() == '{' && text.back() == '}' &&
                       text.rfind("{\"name\": ", 0) == 0;
    EXPECT_TRUE(whole) << text;
    if (whole) listed.push_back({*name, *type, *fallback, *range});
  }
  return listed;
}

// The bounds of a range as --list-options writes it: ">= 0", "> 0", "1..1024",
// "(0, 1]", "(0, 1)"; `kind` is the part around them.
struct Bounds {
  std::string kind, low, high;
};

Bounds Parse(const std::string& range) {
  if (range.rfind(">= ", 0) == 0) return {">=", range.substr(3), ""};
  if (range.rfind("> ", 0) == 0) return {">", range.substr(2), ""};
  if (const std::size_t dots = range.find(".."); dots != std::string::npos && range.front() != '(') {
    return {"..", range.substr(0, dots), range.substr(dots + 2)};
  }
  if (range.size() > 2 && range.front() == '(') {
    const std::size_t comma = range.find(", ");
    return {std::string("(") + range.back(), range.substr(1, comma - 1),
            range.substr(comma + 2, range.size() - comma - 3)};
  }
  return {range, "", ""};
}

// A value the option takes, and values outside its range, as command-line text.
std::string Inside(const Listed& option) {
  if (option.type == "flag") return "";
  if (option.fallback != "null") return option.fallback;
  const Bounds bounds = Parse(option.range);
  if (bounds.kind == ">=") return bounds.low;
  if (bounds.kind == ">") return std::to_string(std::stoi(bounds.low) + 1);
  return "1";
}

std::vector<std::string> Outside(const Listed& option) {
  const bool integer = option.type == "int";
  const auto below = [&](const std::string& bound) {
    return integer ? std::to_string(std::stoll(bound) - 1) : std::to_string(std::stod(bound) - 0.5);
  };
  const auto above = [&](const std::string& bound) {
    return integer ? std::to_string(std::stoll(bound) + 1) : std::to_string(std::stod(bound) + 0.5);
  };
  const Bounds bounds = Parse(option.range);
  if (bounds.kind == ">=") return {below(bounds.low)};
  if (bounds.kind == ">") return {bounds.low, below(bounds.low)};
  if (bounds.kind == "..") return {below(bounds.low), above(bounds.high)};
  if (bounds.kind == "(]") return {bounds.low, below(bounds.low), above(bounds.high)};
  if (bounds.kind == "()") return {bounds.low, below(bounds.low), above(bounds.high), bounds.high};
  EXPECT_EQ(option.range, "") << "a range the test cannot read: " << option.name;
  return {};
}

// The members of the library's options, set by the command line's name through the
// same table lines that declare them.
template <typename T>
void Assign(T& field, const std::string& text) {
  field = static_cast<T>(std::stod(text));
}
inline void Assign(bool& field, const std::string&) { field = true; }
template <typename T>
void Assign(std::optional<T>& field, const std::string& text) {
  T value{};
  Assign(value, text);
  field = value;
}

template <typename Options>
bool Set(Options& options, const std::string& name, const std::string& text);

#define MLST_OPTION(name_, member, type, fallback, range, noun, help) \
  if (name == name_) {                                               \
    Assign(options.member, text);                                    \
    return true;                                                     \
  }
template <>
bool Set(mlst::GreedyOptions& options, const std::string& name, const std::string& text) {
#include "mlst/options/greedy.inc"
  return false;
}
template <>
bool Set(mlst::SearchOptions& options, const std::string& name, const std::string& text) {
#include "mlst/options/search.inc"
  return false;
}
template <>
bool Set(mlst::ExactOptions& options, const std::string& name, const std::string& text) {
#include "mlst/options/exact.inc"
  return false;
}
#undef MLST_OPTION

struct Face {
  std::string program;   // as mlst::Options names it
  std::string path;      // the built program
  std::string function;  // the Python module's
  std::vector<std::string> baseline;  // what a run needs besides the option
};

const std::vector<Face>& Faces() {
  static const std::vector<Face> faces{
      {"Ruvo", RUVO_PATH, "greedy", {}},
      {"mlst-search", MLST_SEARCH_PATH, "search", {"iterations", "5"}},
      {"mlst-exact", MLST_EXACT_PATH, "exact", {}},
  };
  return faces;
}

// A case: a program's option with a value; "" as the value of a flag.
struct Case {
  const Face* face;
  std::string name;
  std::string value;
};

// The refusal line, or "" when the run was taken.
std::string ProgramAnswer(const Case& c) {
  std::vector<std::string> args{"--graph", kInstance};
  for (std::size_t i = 0; i < c.face->baseline.size(); i += 2) {
    if (c.face->baseline[i] == c.name) continue;
    args.push_back("--" + c.face->baseline[i]);
    args.push_back(c.face->baseline[i + 1]);
  }
  args.push_back("--" + c.name);
  if (!c.value.empty()) args.push_back(c.value);
  const ProcessResult run = RunProgram(c.face->path, args);
  if (run.status == 0) return "";
  std::string line = run.out;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

template <typename Options, typename Solve>
std::string LibraryAnswer(const Case& c, Solve solve) {
  Options options;
  for (std::size_t i = 0; i < c.face->baseline.size(); i += 2) Set(options, c.face->baseline[i], c.face->baseline[i + 1]);
  EXPECT_TRUE(Set(options, c.name, c.value.empty() ? "1" : c.value)) << "no member for " << c.name;
  try {
    solve(mlst::Instance::FromFile(kInstance), options);
  } catch (const mlst::InputError& error) {
    return error.what();
  }
  return "";
}

std::string LibraryAnswer(const Case& c) {
  if (c.face->program == "Ruvo") {
    return LibraryAnswer<mlst::GreedyOptions>(c, [](const auto& i, const auto& o) { mlst::Greedy(i, o); });
  }
  if (c.face->program == "mlst-search") {
    return LibraryAnswer<mlst::SearchOptions>(c, [](const auto& i, const auto& o) { mlst::Search(i, o); });
  }
  return LibraryAnswer<mlst::ExactOptions>(c, [](const auto& i, const auto& o) { mlst::Exact(i, o); });
}

// Runs `script` with the built module importable and the instance's path as its argument.
ProcessResult RunPython(const std::string& script) {
#ifdef MLST_PYTHON_DIR
  setenv("PYTHONPATH", MLST_PYTHON_DIR, 1);
  return RunProgram(PYTHON_EXECUTABLE, {"-c", script, kInstance});
#else
  (void)script;
  return ProcessResult{};
#endif
}

// The Python module's answers to all cases at once, in their order, from one
// interpreter.
std::vector<std::string> PythonAnswers(const std::vector<Case>& cases) {
#ifndef MLST_PYTHON_DIR
  // Built without the module (a sanitized build): the programs and the library alone.
  return std::vector<std::string>(cases.size(), "(no module)");
#endif
  std::string script =
      "import sys, mlst._mlst as m\n"
      "instance = m.Instance.from_file(sys.argv[1])\n"
      "def run(function, keywords):\n"
      "    try:\n"
      "        getattr(m, function)(instance, **keywords)\n"
      "        return ''\n"
      "    except m.InputError as error:\n"
      "        return str(error)\n"
      "for function, keywords in [\n";
  for (const Case& c : cases) {
    std::string keywords;
    for (std::size_t i = 0; i < c.face->baseline.size(); i += 2) {
      if (c.face->baseline[i] != c.name) keywords += "'" + c.face->baseline[i] + "': " + c.face->baseline[i + 1] + ", ";
    }
    std::string keyword = c.name;
    for (char& ch : keyword) ch = ch == '-' ? '_' : ch;
    const std::string value = c.value.empty() ? "True" : c.value == "nan" ? "float('nan')" : c.value;
    script += "    ('" + c.face->function + "', {" + keywords + "'" + keyword + "': " + value + "}),\n";
  }
  script += "]:\n    print(run(function, keywords))\n";
  const ProcessResult run = RunPython(script);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> answers;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) answers.push_back(line);
  return answers;
}

TEST(Options, EveryListedOptionIsTakenAndRefusedAlikeByProgramLibraryAndPython) {
  std::vector<Case> taken, refused;
  for (const Face& face : Faces()) {
    const std::vector<Listed> listed = ListOptions(face.path);
    const std::vector<mlst::OptionInfo> described = mlst::Options(face.program);
    ASSERT_EQ(listed.size(), described.size()) << face.program;
    ASSERT_FALSE(listed.empty()) << face.program;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].name, described[i].name);
      EXPECT_EQ(listed[i].type, described[i].type);
      EXPECT_EQ(listed[i].fallback, described[i].defaultValue);
      EXPECT_EQ(listed[i].range, described[i].range);
      taken.push_back({&face, listed[i].name, Inside(listed[i])});
      for (const std::string& value : Outside(listed[i])) refused.push_back({&face, listed[i].name, value});
    }
  }
  std::vector<Case> all = taken;
  all.insert(all.end(), refused.begin(), refused.end());
  const std::vector<std::string> python = PythonAnswers(all);
  ASSERT_EQ(python.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    SCOPED_TRACE(c.face->program + " --" + c.name + " " + c.value);
    const std::string program = ProgramAnswer(c);
    if (i < taken.size()) {
      EXPECT_EQ(program, "");
    } else {
      EXPECT_NE(program.find(" should be "), std::string::npos) << program;
    }
    EXPECT_EQ(LibraryAnswer(c), program);
#ifdef MLST_PYTHON_DIR
    EXPECT_EQ(python[i], program);
#endif
  }
}

TEST(Options, ProgramsOutsideTheLibraryListTheirOptionsToo) {
  for (const auto& [program, path] : std::vector<std::pair<std::string, std::string>>{
           {"Dornik", DORNIK_PATH}, {"PALVO", PALVO_PATH}}) {
    const std::vector<Listed> listed = ListOptions(path);
    const std::vector<mlst::OptionInfo> described = mlst::Options(program);
    ASSERT_EQ(listed.size(), described.size()) << program;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].name, described[i].name);
      // Kept out of the classic programs' help, which stays as it always was.
      EXPECT_EQ(RunProgram(path, {"--help"}).out.find("list-options"), std::string::npos);
      for (const std::string& value : Outside(listed[i])) {
        const ProcessResult run = RunProgram(path, {"--graph", kInstance, "--t", "0.01", "--" + listed[i].name, value});
        EXPECT_EQ(run.status, 1) << program << " --" << listed[i].name << " " << value;
        EXPECT_NE(run.out.find(" should be "), std::string::npos) << run.out;
      }
    }
  }
}

// The classic programs take --list-options only alone; every other command line, a
// prefix of it or the word beside other options, is answered as it always was: the
// option list and an empty line, status 1, for an option the parser does not know.
TEST(Options, ClassicProgramsAnswerOtherCommandLinesAsBefore) {
  for (const char* path : {RUVO_PATH, DORNIK_PATH, PALVO_PATH}) {
    EXPECT_EQ(RunProgram(path, {"--list-options"}).status, 0) << path;
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--l"}, {"--list"}, {"--list-options", "--graph", kInstance}, {"--graph", kInstance, "--list-options"}}) {
      const ProcessResult run = RunProgram(path, words);
      EXPECT_EQ(run.status, 1) << path << " " << words.front();
      EXPECT_EQ(run.out.find("{\"name\""), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("--graph"), std::string::npos) << run.out;
    }
  }
}

// The same bad label set, from a program's file or list and from the library's and the
// module's lists, is refused with the same reason.
TEST(Options, BadLabelSetsAreRefusedAlike) {
  const std::string folder = ::testing::TempDir();
  const std::string init = folder + "/repeated.txt";
  std::ofstream(init) << "1,1\n0.5\n";
  struct Row {
    std::vector<std::string> command;  // program and arguments
    std::string programLine;
    std::string python;  // a call on `instance`
    std::string reason;
  };
  const std::vector<Row> rows{
      {{MLST_CHECK_PATH, "--graph", kInstance, "--labels", "1,1"}, "mlst-check: label 1 appears twice",
       "m.components(instance, [1, 1])", "label 1 appears twice"},
      {{MLST_CHECK_PATH, "--graph", kInstance, "--labels", "-2"}, "mlst-check: label -2 is outside 0..",
       "m.components(instance, [-2])", "label -2 is outside 0.."},
      {{MLST_SEARCH_PATH, "--graph", kInstance, "--iterations", "5", "--init", init}, init + ": label 1 appears twice",
       "m.search(instance, iterations=5, init=[1, 1])", "init: label 1 appears twice"},
      {{MLST_EXACT_PATH, "--graph", kInstance, "--init", init}, init + ": label 1 appears twice",
       "m.exact(instance, init=[1, 1])", "init: label 1 appears twice"},
  };
  const mlst::Instance instance = mlst::Instance::FromFile(kInstance);
  std::string script = "import sys, mlst._mlst as m\ninstance = m.Instance.from_file(sys.argv[1])\n";
  for (const Row& row : rows) {
    script += "try:\n    " + row.python + "\n    print('')\nexcept m.InputError as error:\n    print(error)\n";
  }
#ifdef MLST_PYTHON_DIR
  const ProcessResult python = RunPython(script);
  ASSERT_EQ(python.status, 0) << python.err;
  std::istringstream answers(python.out);
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.python);
    const ProcessResult run =
        RunProgram(row.command.front(), std::vector<std::string>(row.command.begin() + 1, row.command.end()));
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out.rfind(row.programLine, 0), 0u) << run.out;
#ifdef MLST_PYTHON_DIR
    std::string answer;
    std::getline(answers, answer);
    EXPECT_EQ(answer.rfind(row.reason, 0), 0u) << answer;
#endif
  }
  EXPECT_THROW(mlst::Components(instance, {1, 1}), mlst::InputError);
  try {
    mlst::Components(instance, {1, 1});
  } catch (const mlst::InputError& error) {
    EXPECT_EQ(std::string(error.what()), "label 1 appears twice");
  }
}

}  // namespace

#ifdef MLST_PYTHON_DIR
namespace {

// The module's signatures carry the tables' defaults and the return type, and a stop or a
// callback of the wrong type is a TypeError that names the keyword.
TEST(Options, PythonKeywordsShowTheirDefaultsAndRefuseWrongTypes) {
  const std::string script =
      "import sys, mlst._mlst as m\n"
      "instance = m.Instance.from_file(sys.argv[1])\n"
      "print(m.search.__doc__.splitlines()[0])\n"
      "for keywords in ({'stop': True}, {'callback': 3}):\n"
      "    try:\n"
      "        m.search(instance, iterations=3, **keywords)\n"
      "        print('taken')\n"
      "    except TypeError as error:\n"
      "        print(error)\n";
  const ProcessResult run = RunPython(script);
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string signature, stop, callback;
  std::getline(lines, signature);
  std::getline(lines, stop);
  std::getline(lines, callback);
  for (const mlst::OptionInfo& option : mlst::Options("mlst-search")) {
    std::string keyword = option.name;
    for (char& c : keyword) c = c == '-' ? '_' : c;
    const std::string shown = option.defaultValue == "null" ? "None" : option.defaultValue;
    EXPECT_NE(signature.find(" " + keyword + ": "), std::string::npos) << signature;
    EXPECT_NE(signature.find(keyword + ": " + (option.defaultValue == "null" ? "Optional[" : "")), std::string::npos);
    EXPECT_NE(signature.find("= " + shown), std::string::npos) << keyword;
  }
  EXPECT_NE(signature.find("-> mlst._mlst.Result"), std::string::npos) << signature;
  EXPECT_EQ(stop, "stop: expected an mlst.Stop or None, not bool");
  EXPECT_EQ(callback, "callback: expected a callable or None, not int");
}

}  // namespace
#endif
