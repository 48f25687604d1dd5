// The compiled part of the Python package mlst: the library's interface with the GIL
// released during a solve and Ctrl-C turned into a stop of the run.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "mlst/mlst.h"

namespace py = pybind11;

namespace {

// A Python callable as the library's callback: called with the GIL, on the solver's
// thread.
mlst::ProgressCallback WrapCallback(const py::object& callback) {
  // None becomes an empty std::function rather than one that would call None.
  if (callback.is_none()) return {};
  // The lambda holds its own reference to the callable, which keeps it alive as long as the
  // library holds the callback.
  return [callback](const mlst::Progress& progress) {
    // The interpreter's thread has released the GIL while it waits in RunInterruptible, so the
    // solver's thread can take it here. The call copies the progress into a Python object, so the
    // callable may keep it after returning.
    py::gil_scoped_acquire gil;
    callback(progress);
  };
}

// Runs `solve` on a thread of its own while this thread, the interpreter's, waits
// without the GIL and looks for signals every 50 ms: a KeyboardInterrupt (or any
// exception a signal handler raises) asks the run to stop through `stop`, and is
// raised once the run has ended, with the result the run returned as its `result`
// attribute. Only the interpreter's main thread runs signal handlers, hence the thread.
template <typename Result, typename Solve>
Result RunInterruptible(const mlst::StopFlag& stop, Solve solve) {
  // The worker writes result and failure without the mutex; that is sound because they are read
  // here after join.
  Result result;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  // The interrupting exception is parked in these three pointers while the run winds down. A
  // non-null type also serves as the mark that an interrupt has been taken.
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  {
    // Held for the whole block, so the GIL is back before the code below touches Python objects
    // again, and free whenever the worker's callback needs it.
    py::gil_scoped_release release;
    std::thread worker([&]() {
      try {
        result = solve();
      } catch (...) {
        // An exception leaving a thread's function would terminate the process, so it is carried
        // over to the calling thread instead.
        failure = std::current_exception();
      }
      // Setting done under the mutex keeps the wake-up from falling between the waiter's test of
      // done and its going to sleep.
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
      finished.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    while (!done) {
      // The wait returns true as soon as done is set, so a short run is not held up for the full
      // 50 ms; a timeout returns false and leads on to the signal check.
      if (finished.wait_for(lock, std::chrono::milliseconds(50), [&]() { return done; })) break;
      // Taking the GIL can block and a signal handler can run any Python code, so the mutex is let
      // go first and a worker that finishes meanwhile can still mark itself done.
      lock.unlock();
      {
        py::gil_scoped_acquire gil;
        // PyErr_CheckSignals runs the pending handlers and returns nonzero when one raised. After
        // the first exception no more are looked for here, so the one parked is not overwritten.
        if (type == nullptr && PyErr_CheckSignals() != 0) {
          PyErr_Fetch(&type, &value, &traceback);
          // The loop goes on after the request until the worker is done. The flag is shared with
          // the caller's Stop, if one was passed, which therefore stays requested after Ctrl-C
          // until it is reset.
          stop.Request();
        }
      }
      lock.lock();
    }
    lock.unlock();
    // Joining ends the worker's use of the locals it captured by reference, and of the instance
    // and options that solve refers to, before any of them can go out of scope.
    worker.join();
  }
  if (type != nullptr) {
    // A fetched exception may still be a class with separate arguments; normalizing makes value an
    // instance, which can take an attribute.
    PyErr_NormalizeException(&type, &value, &traceback);
    // With a failure there is no returned result to attach, since result would still hold its
    // defaults.
    if (failure == nullptr && value != nullptr) {
      const py::object kept = py::cast(result);
      PyObject_SetAttrString(value, "result", kept.ptr());
    }
    // PyErr_Restore takes over the three references, so they are not released here;
    // error_already_set then picks the error up from the interpreter.
    PyErr_Restore(type, value, traceback);
    throw py::error_already_set();
  }
  // Reached without an interrupt, so an interrupt takes precedence over a failure of the run. A
  // Python exception raised in the callback comes back to the caller through this line.
  if (failure) std::rethrow_exception(failure);
  return result;
}

// A keyword's value as the caller passed it: converted to the option's type T only
// when it is taken, so that a wrong value is refused naming the keyword; T gives the
// keyword's annotation in the signature.
template <typename T>
struct Keyword {
  py::object value;
};

}  // namespace

namespace pybind11::detail {
// Lets pybind11 accept a Keyword<T> parameter. The macro declares a member named value of type
// Keyword<T>, so value.value below is the Python object inside it, and the caster name of T is
// what the signature shows.
template <typename T>
struct type_caster<Keyword<T>> {
  PYBIND11_TYPE_CASTER(Keyword<T>, make_caster<T>::name);
  // Accepts whatever object is passed, so a wrong type does not end in pybind11's general message
  // about incompatible arguments; Take converts it later and can name the keyword.
  bool load(handle source, bool) {
    value.value = reinterpret_borrow<object>(source);
    return true;
  }
  // A caster's cast has to return a new reference, hence inc_ref.
  static handle cast(const Keyword<T>& keyword, return_value_policy, handle) { return keyword.value.inc_ref(); }
};
}  // namespace pybind11::detail

namespace {

// Plain gives the type to convert to once None has been ruled out: int stays int, and
// std::optional<int> becomes int as well.
template <typename T>
struct Plain {
  using type = T;
};
template <typename T>
struct Plain<std::optional<T>> {
  using type = T;
};

// The keyword of a command-line option: its name with '-' as '_' ("full-scan" is
// full_scan).
std::string PythonKeyword(const char* name) {
  std::string python = name;
  std::replace(python.begin(), python.end(), '-', '_');
  return python;
}

// The same, kept for the lifetime of the module as pybind11's arguments want it. Each
// call keeps one more string, so only the module's definitions call it, never a solve.
const char* PythonName(const char* name) {
  // pybind11 keeps the bare pointer of an argument's name. A deque does not move its elements on
  // push_back, so pointers handed out earlier stay valid, whereas a growing vector would move
  // short strings along with their characters.
  static std::deque<std::string> names;
  names.push_back(PythonKeyword(name));
  return names.back().c_str();
}

// Stores a keyword's value into the field of the option `name`; None keeps the field's
// default. A value of another type, or an integer too large for it, is refused as bad
// input naming the keyword.
template <typename T>
void Take(T& field, const Keyword<T>& keyword, const char* name) {
  // The field was initialised with its default when the options were constructed, so leaving it
  // alone is enough.
  if (keyword.value.is_none()) return;
  try {
    field = keyword.value.template cast<typename Plain<T>::type>();
  } catch (const py::cast_error&) {
    // The repr shows the value as the caller would write it: the string fast passed for t gives
    // "t: 'fast' is not a value of this option".
    throw mlst::InputError(PythonKeyword(name) + ": " + std::string(py::str(py::repr(keyword.value))) +
                           " is not a value of this option");
  }
}

// Gives the bare class name for messages, such as int for 3.
std::string TypeName(const py::handle& value) { return py::str(py::type::of(value).attr("__name__")); }

mlst::StopFlag StopOf(const py::object& stop) {
  // A fresh flag rather than none at all, because RunInterruptible needs one to pass Ctrl-C on to
  // the run.
  if (stop.is_none()) return mlst::StopFlag();
  if (!py::isinstance<mlst::StopFlag>(stop)) {
    throw py::type_error("stop: expected an mlst.Stop or None, not " + TypeName(stop));
  }
  // The copy shares its flag with the Python object, so a request() made while the run goes on
  // reaches it.
  return stop.cast<mlst::StopFlag>();
}

mlst::ProgressCallback CallbackOf(const py::object& callback) {
  // Checked before the run starts, so a wrong argument does not surface at the first improvement.
  if (!callback.is_none() && !PyCallable_Check(callback.ptr())) {
    throw py::type_error("callback: expected a callable or None, not " + TypeName(callback));
  }
  return WrapCallback(callback);
}

// The keywords that search and exact take after their options.
using InitKeyword = Keyword<std::optional<std::vector<int>>>;
using CallbackKeyword = Keyword<std::optional<std::function<void(const mlst::Progress&)>>>;
using StopKeyword = Keyword<std::optional<mlst::StopFlag>>;

std::optional<std::vector<int>> InitOf(const py::object& init) {
  std::optional<std::vector<int>> labels;
  // None leaves the optional empty, while an empty list yields a set with no labels; the solver is
  // handed the two as different things.
  Take(labels, InitKeyword{init}, "init");
  return labels;
}

// A run of search or exact once the options' keywords are taken into `options`: the
// start set, the callback and the stop from their keywords, then `solve` under
// RunInterruptible.
template <typename Result, typename Options>
Result RunStarted(Result (*solve)(const mlst::Instance&, const Options&), const mlst::Instance& instance,
                  Options& options, const InitKeyword& init, const CallbackKeyword& callback,
                  const StopKeyword& stop) {
  // These three conversions touch Python objects, so they come before RunInterruptible gives up
  // the GIL.
  options.init = InitOf(init.value);
  options.onImprovement = CallbackOf(callback.value);
  options.stop = StopOf(stop.value);
  // RunInterruptible must be handed the same flag that the options carry, or its request would not
  // reach the run. Instance and options are captured by reference, which holds because the worker
  // is joined before this returns.
  return RunInterruptible<Result>(options.stop, [&]() { return solve(instance, options); });
}

// The keyword arguments of a program's options, for a docstring: one line each with the
// keyword, its type, default and range, and the option's help.
std::string KeywordLines(const std::string& program) {
  std::string lines;
  for (const mlst::OptionInfo& option : mlst::Options(program)) {
    // An option x-y of type int with default 3 and range >= 0 starts its line with "x_y (int,
    // default 3, range >= 0): ". Here the default "null" is JSON text that stands for no default,
    // and that part is left out.
    lines += "  " + std::string(PythonName(option.name.c_str())) + " (" + option.type;
    if (option.defaultValue != "null") lines += ", default " + option.defaultValue;
    if (!option.range.empty()) lines += ", range " + option.range;
    lines += "): " + option.help + "\n";
  }
  return lines;
}

}  // namespace

// The keywords of a table: as the lambda's parameters, as their pybind11 arguments with
// the options' defaults, and as the stores into the options.
#define MLST_KEYWORD_PARAMETER(name, member, type, fallback, range, noun, help) , const Keyword<type>& member
// Each entry begins with its own comma because it follows py::kw_only(). The default is converted
// through the option's own type, so an empty optional shows as None; a keyword the caller omits
// reaches Take as this default.
#define MLST_KEYWORD_ARGUMENT(name, member, type, fallback, range, noun, help) \
  , py::arg_v(PythonName(name), py::cast(static_cast<type>(fallback)))
// Expects a local variable named options. The first member is the field in it, the second the
// lambda's parameter of the same name.
#define MLST_KEYWORD_TAKE(name, member, type, fallback, range, noun, help) \
  Take(options.member, member, name);

// The classes are registered before the functions that use them, because pybind11 writes out a
// signature when a function is defined and can name just the Python classes it knows by then.
PYBIND11_MODULE(_mlst, m) {
  m.doc() = "Minimum label spanning tree solvers (the compiled part of the package mlst).";
  // As a subclass of ValueError it is also caught by Python code that handles ValueError.
  py::register_exception<mlst::InputError>(m, "InputError", PyExc_ValueError);
  // The programs' words for an instance too large for this machine.
  py::register_exception_translator([](std::exception_ptr error) {
    // Rethrowing is how the exception's type is found out. Any other type leaves the translator
    // uncaught, and pybind11 passes it to the next one.
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
      PyErr_SetString(PyExc_MemoryError, "Not enough memory for this instance.");
    }
  });

  py::class_<mlst::Instance>(m, "Instance",
                             "An undirected multigraph on the vertices 0..V-1 whose edges each carry a label 0..L-1.\n"
                             "Immutable; one instance may be solved by several runs at once.")
      .def(py::init([](int vertices, const std::vector<std::tuple<int, int, int>>& edges, int labels) {
             // The order of the Python list is kept, so an edge position named in an InputError is
             // the caller's own.
             std::vector<mlst::Edge> list;
             list.reserve(edges.size());
             for (const auto& [u, v, label] : edges) list.push_back(mlst::Edge{u, v, label});
             return mlst::Instance(vertices, list, labels);
           }),
           py::arg("vertices"), py::arg("edges"), py::arg("labels") = -1,
           "An instance on `vertices` vertices with `edges`, a list of (u, v, label); `labels` is L, or -1\n"
           "for one more than the largest label. Raises InputError for no vertices, an endpoint or a label\n"
           "out of range, and for more labels than the edges plus 1048576 or more vertices than twice the\n"
           "edges plus 1048576 (they would carry no edge and only cost memory).")
      .def_static("from_file", &mlst::Instance::FromFile, py::arg("path"),
                  "Reads an instance file (\"p V E L\" and \"e u v l\" lines); InputError with the loader's reason.")
      .def_property_readonly("vertices", &mlst::Instance::Vertices, "V, the number of vertices.")
      .def_property_readonly("labels", &mlst::Instance::Labels, "L, the number of labels.")
      .def_property_readonly("edges", &mlst::Instance::Edges, "The number of edges read.")
      .def(
          "edges_of",
          [](const mlst::Instance& instance, int label) {
            // Plain tuples spare Python a class for edges, and have the form that the Instance
            // constructor takes.
            std::vector<std::tuple<int, int, int>> edges;
            for (const mlst::Edge& edge : instance.EdgesOf(label)) edges.emplace_back(edge.u, edge.v, edge.label);
            return edges;
          },
          py::arg("label"), "The edges of `label` (0..L-1, else InputError) as (u, v, label).")
      .def("connectable", &mlst::Instance::Connectable,
           "Whether all labels together connect the vertices, i.e. whether a solver can run.")
      .def("__repr__", [](const mlst::Instance& instance) {
        // Five vertices, seven edges and three labels print as <mlst.Instance vertices=5 edges=7
        // labels=3>.
        return "<mlst.Instance vertices=" + std::to_string(instance.Vertices()) +
               " edges=" + std::to_string(instance.Edges()) + " labels=" + std::to_string(instance.Labels()) + ">";
      });

  py::class_<mlst::StopFlag>(m, "Stop",
                             "A stop request for a run: request() from any thread ends the run at its next check with\n"
                             "the best set it holds. Copies share the flag; reset() readies it for the next run.")
      .def(py::init<>())
      .def("request", &mlst::StopFlag::Request, "Asks the run to stop.")
      .def("reset", &mlst::StopFlag::Reset, "Clears the request.")
      .def_property_readonly("requested", &mlst::StopFlag::Requested, "Whether a stop was asked.");

  // The fields are read-only, and labels is converted to a new list at each access, so changing
  // that list leaves the Progress as it was.
  py::class_<mlst::Progress>(m, "Progress",
                             "One improvement during a run, as a callback sees it.")
      .def_readonly("seconds", &mlst::Progress::seconds, "Seconds since the run started.")
      .def_readonly("iteration", &mlst::Progress::iteration,
                    "The search's iteration (0 for its start set); 0 for the exact solver.")
      .def_readonly("size", &mlst::Progress::size, "Labels of the best connecting set known.")
      .def_readonly("bound", &mlst::Progress::bound, "The exact solver's lower bound so far; 0 for the search.")
      .def_readonly("labels", &mlst::Progress::labels, "The best connecting set (the search); empty for the exact solver.")
      .def_readonly("source", &mlst::Progress::source, "What found the exact solver's best set; empty for the search.")
      .def("__repr__", [](const mlst::Progress& progress) {
        return "<mlst.Progress size=" + std::to_string(progress.size) + " bound=" + std::to_string(progress.bound) +
               " iteration=" + std::to_string(progress.iteration) + ">";
      });

  py::class_<mlst::Result>(m, "Result", "The result of a run: a connecting label set.")
      .def_readonly("labels", &mlst::Result::labels, "A connecting set: ascending, the greedy's in order of choice.")
      .def_readonly("size", &mlst::Result::size, "len(labels).")
      .def_readonly("seconds", &mlst::Result::seconds, "The run's elapsed time in seconds.")
      .def_readonly("stopped", &mlst::Result::stopped, "Whether a stop request (or a callback's exception) ended the run.")
      .def("__repr__", [](const mlst::Result& result) {
        return "<mlst.Result size=" + std::to_string(result.size) + (result.stopped ? " stopped" : "") + ">";
      });
  // Result has to be registered before this, since pybind11 looks up the base class here; its
  // properties, such as labels and stopped, are inherited.
  py::class_<mlst::ExactResult, mlst::Result>(m, "ExactResult",
                                              "The result of the exact solver: a Result with a proven lower bound.")
      .def_readonly("bound", &mlst::ExactResult::bound, "No connecting set has fewer labels.")
      .def_readonly("proven", &mlst::ExactResult::proven, "The labels are optimal: bound == size.")
      .def_readonly("source", &mlst::ExactResult::source,
                    "What found the labels: \"greedy\", \"init\", \"search\", \"rounding\" or \"cbc\".")
      .def("__repr__", [](const mlst::ExactResult& result) {
        // An unproven set of 4 labels with bound 3 found by the search prints as <mlst.ExactResult
        // size=4 bound=3 source=search>.
        return "<mlst.ExactResult size=" + std::to_string(result.size) + " bound=" + std::to_string(result.bound) +
               (result.proven ? " proven" : "") + " source=" + result.source + (result.stopped ? " stopped" : "") + ">";
      });

  // Shared by the docstrings of search and exact. Those are temporary strings that last until
  // m.def returns, which is enough because pybind11 copies the text.
  const std::string callbackLines =
      "  callback (callable or None): called with a Progress at every improvement; an exception it\n"
      "    raises ends the run and is raised again\n"
      "  stop (Stop or None): request() ends the run with its best set (result.stopped is then True)\n";

  // The option table is included three times with different macros: for the parameters, the stores
  // and the py::arg defaults. All three must follow the same order, since pybind11 pairs arguments
  // with parameters by position.
  m.def(
      "greedy",
      [](const mlst::Instance& instance
#define MLST_OPTION MLST_KEYWORD_PARAMETER
#include "mlst/options/greedy.inc"
#undef MLST_OPTION
      ) {
        mlst::GreedyOptions options;
#define MLST_OPTION MLST_KEYWORD_TAKE
#include "mlst/options/greedy.inc"
#undef MLST_OPTION
        // Released after the keywords are taken, because Take works on Python objects; it is held
        // again before the result is converted, also when Greedy throws.
        py::gil_scoped_release release;
        // GreedyOptions has no stop flag or callback, so the greedy runs on the calling thread
        // without RunInterruptible, and a signal is acted on after it returns.
        return mlst::Greedy(instance, options);
      },
      py::arg("instance"), py::kw_only()
#define MLST_OPTION MLST_KEYWORD_ARGUMENT
#include "mlst/options/greedy.inc"
#undef MLST_OPTION
      ,
      ("Ruvo's greedy covering: adds the label whose edges leave the fewest components, ties drawn at\n"
       "random, until the graph is connected; the result's labels are in order of choice. Raises\n"
       "InputError, with the program's words, for an instance whose labels cannot connect its vertices\n"
       "and for a keyword out of its range.\n\nKeywords, as Ruvo's options:\n" +
       KeywordLines("Ruvo"))
          .c_str());

  // The keywords init, callback and stop are not in the option table, so they are written out by
  // hand after the table's entries, in the parameters and in the py::arg list alike.
  m.def(
      "search",
      [](const mlst::Instance& instance
#define MLST_OPTION MLST_KEYWORD_PARAMETER
#include "mlst/options/search.inc"
#undef MLST_OPTION
         , const InitKeyword& init, const CallbackKeyword& callback, const StopKeyword& stop) {
        mlst::SearchOptions options;
#define MLST_OPTION MLST_KEYWORD_TAKE
#include "mlst/options/search.inc"
#undef MLST_OPTION
        // The options live in this lambda's frame and outlast the worker thread, which has ended
        // when RunStarted returns.
        return RunStarted(mlst::Search, instance, options, init, callback, stop);
      },
      py::arg("instance"), py::kw_only()
#define MLST_OPTION MLST_KEYWORD_ARGUMENT
#include "mlst/options/search.inc"
#undef MLST_OPTION
      ,
      py::arg("init") = py::none(), py::arg("callback") = py::none(), py::arg("stop") = py::none(),
      ("mlst-search's local search: a greedy start (or `init`), then a variable neighbourhood search,\n"
       "until the first of `t` and `iterations` (at least one is needed), the target, the lower bound\n"
       "or a stop; returns the smallest connecting set found. Ctrl-C stops the run and raises\n"
       "KeyboardInterrupt with the run's result as its `result`. Raises InputError, with the\n"
       "program's words, for a keyword out of its range.\n\nKeywords, as mlst-search's options:\n" +
       KeywordLines("mlst-search") +
       "  init (list of labels or None): a connecting start set instead of the greedy's\n" + callbackLines)
          .c_str());

  m.def(
      "exact",
      [](const mlst::Instance& instance
#define MLST_OPTION MLST_KEYWORD_PARAMETER
#include "mlst/options/exact.inc"
#undef MLST_OPTION
         , const InitKeyword& init, const CallbackKeyword& callback, const StopKeyword& stop) {
        mlst::ExactOptions options;
#define MLST_OPTION MLST_KEYWORD_TAKE
#include "mlst/options/exact.inc"
#undef MLST_OPTION
        // The result type is deduced from mlst::Exact, so the result attached to a
        // KeyboardInterrupt is an ExactResult with its bound and source.
        return RunStarted(mlst::Exact, instance, options, init, callback, stop);
      },
      py::arg("instance"), py::kw_only()
#define MLST_OPTION MLST_KEYWORD_ARGUMENT
#include "mlst/options/exact.inc"
#undef MLST_OPTION
      ,
      py::arg("init") = py::none(), py::arg("callback") = py::none(), py::arg("stop") = py::none(),
      ("mlst-exact's branch and cut in CBC, with the local search as its incumbent finder; returns the\n"
       "best set with a proven lower bound (`proven` when they meet). Ctrl-C as for search.\n\n"
       "Keywords, as mlst-exact's options:\n" +
       KeywordLines("mlst-exact") + "  init (list of labels or None): a connecting set as the first incumbent\n" +
       callbackLines)
          .c_str());

  // Runs on the calling thread with the GIL held, unlike the solvers.
  m.def(
      "components",
      [](const mlst::Instance& instance, const std::vector<int>& labels) { return mlst::Components(instance, labels); },
      py::arg("instance"), py::arg("labels"),
      "The number of components that the edges of `labels` leave (1: the set is feasible). Raises\n"
      "InputError, as mlst-check refuses them, for a label outside 0..L-1 and a label named twice.");

  m.def(
      "options",
      [](const std::string& program) {
        // Defaults arrive as JSON text, so json.loads gives them their Python types: 3 becomes an
        // int, 0.1 a float, false becomes False and null None.
        const py::object loads = py::module_::import("json").attr("loads");
        py::list options;
        for (const mlst::OptionInfo& option : mlst::Options(program)) {
          // A new dict for each option, since the list stores references and a shared one would
          // show the last option throughout.
          py::dict entry;
          entry["name"] = option.name;
          entry["type"] = option.type;
          entry["default"] = loads(option.defaultValue);
          entry["range"] = option.range;
          entry["help"] = option.help;
          options.append(entry);
        }
        return options;
      },
      py::arg("program"),
      "The options of a solver program (\"Ruvo\", \"Dornik\", \"PALVO\", \"mlst-search\", \"mlst-exact\") as\n"
      "its --list-options prints them: dicts with name, type (\"int\", \"real\", \"string\", \"flag\"),\n"
      "default (None when the option has none), range and help. The keyword of an option is its name\n"
      "with '-' as '_'.");
}
