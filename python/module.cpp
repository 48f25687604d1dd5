// The compiled part of the Python package mlst: the library's interface with the GIL
// released during a solve and Ctrl-C turned into a stop of the run.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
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
  if (callback.is_none()) return {};
  return [callback](const mlst::Progress& progress) {
    // The worker thread of RunInterruptible starts without a Python thread state;
    // gil_scoped_acquire makes one and waits for the GIL. An exception raised by the callable
    // leaves this lambda as py::error_already_set.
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
  // The worker writes result and failure without the mutex, and this thread reads them only after
  // the join, which orders the accesses. The mutex guards done alone.
  Result result;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  {
    // Holding the GIL during the wait would block a solver whose callback needs it. It comes back
    // at the end of this block, after the join, so the code below may use the Python API again.
    py::gil_scoped_release release;
    std::thread worker([&]() {
      try {
        result = solve();
      } catch (...) {
        // An exception that left the thread function would end the process through std::terminate,
        // so it is carried over to the calling thread.
        failure = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
      finished.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    while (!done) {
      if (finished.wait_for(lock, std::chrono::milliseconds(50), [&]() { return done; })) break;
      // The mutex is let go before the GIL is taken, so that a finishing worker can set done even
      // while this thread waits for the GIL or runs a signal handler.
      lock.unlock();
      {
        py::gil_scoped_acquire gil;
        // Once type holds an exception, signals are not looked at again, so a second Ctrl-C cannot
        // overwrite the first; the loop then just waits for the run to end.
        if (type == nullptr && PyErr_CheckSignals() != 0) {
          PyErr_Fetch(&type, &value, &traceback);
          stop.Request();
        }
      }
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  if (type != nullptr) {
    PyErr_NormalizeException(&type, &value, &traceback);
    // A run that threw has no result to attach. Normalizing comes first because value need not be
    // an exception instance before it, and the attribute is set on that instance.
    if (failure == nullptr && value != nullptr) {
      const py::object kept = py::cast(result);
      PyObject_SetAttrString(value, "result", kept.ptr());
    }
    // PyErr_Restore takes over the three references, and error_already_set picks up the error just
    // set. Standing before the check of failure, this lets the interrupt win when the solver threw
    // as well.
    PyErr_Restore(type, value, traceback);
    throw py::error_already_set();
  }
  // Rethrown on the interpreter's thread with the GIL held, where pybind11 turns it into a Python
  // exception; one raised in the callback reaches the caller this way.
  if (failure) std::rethrow_exception(failure);
  return result;
}

// A keyword argument's value as the option's type: a value of another type, or an
// integer too large for it, is refused as bad input naming the keyword.
template <typename T>
std::optional<T> Optional(const py::object& value, const char* name) {
  if (value.is_none()) return std::nullopt;
  try {
    return value.cast<T>();
  } catch (const py::cast_error&) {
    // For example, a tabu of 2.5 fails the cast to int and gives "tabu: 2.5 is not a value of this
    // option".
    throw mlst::InputError(std::string(name) + ": " + py::repr(value).cast<std::string>() +
                           " is not a value of this option");
  }
}

int Seed(const py::object& seed) { return Optional<int>(seed, "seed").value_or(0); }

// The copy of a given Stop shares its flag, so request() from another Python thread reaches the
// run. None gets a fresh flag, since RunInterruptible needs one to pass Ctrl-C on. A request still
// standing from an earlier run is not cleared here.
mlst::StopFlag StopOrNew(const py::object& stop) {
  return stop.is_none() ? mlst::StopFlag() : stop.cast<mlst::StopFlag>();
}

}  // namespace

PYBIND11_MODULE(_mlst, m) {
  m.doc() = "Minimum label spanning tree solvers (the compiled part of the package mlst).";
  py::register_exception<mlst::InputError>(m, "InputError", PyExc_ValueError);
  // The programs' words for an instance too large for this machine.
  py::register_exception_translator([](std::exception_ptr error) {
    // An exception of another type escapes this try, and pybind11 hands it to the next translator.
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
      PyErr_SetString(PyExc_MemoryError, "Not enough memory for this instance.");
    }
  });

  py::class_<mlst::Instance>(m, "Instance")
      .def(py::init([](int vertices, const std::vector<std::tuple<int, int, int>>& edges, int labels) {
             std::vector<mlst::Edge> list;
             list.reserve(edges.size());
             for (const auto& [u, v, label] : edges) list.push_back(mlst::Edge{u, v, label});
             return mlst::Instance(vertices, list, labels);
           }),
           py::arg("vertices"), py::arg("edges"), py::arg("labels") = -1)
      .def_static("from_file", &mlst::Instance::FromFile, py::arg("path"))
      .def_property_readonly("vertices", &mlst::Instance::Vertices)
      .def_property_readonly("labels", &mlst::Instance::Labels)
      .def_property_readonly("edges", &mlst::Instance::Edges)
      .def("edges_of",
           [](const mlst::Instance& instance, int label) {
             // Plain tuples in the order the constructor takes, so Edge needs no Python type and
             // the list can be used to build another Instance.
             std::vector<std::tuple<int, int, int>> edges;
             for (const mlst::Edge& edge : instance.EdgesOf(label)) edges.emplace_back(edge.u, edge.v, edge.label);
             return edges;
           })
      .def("connectable", &mlst::Instance::Connectable)
      .def("__repr__", [](const mlst::Instance& instance) {
        return "<mlst.Instance vertices=" + std::to_string(instance.Vertices()) +
               " edges=" + std::to_string(instance.Edges()) + " labels=" + std::to_string(instance.Labels()) + ">";
      });

  py::class_<mlst::StopFlag>(m, "Stop")
      .def(py::init<>())
      .def("request", &mlst::StopFlag::Request)
      .def("reset", &mlst::StopFlag::Reset)
      .def_property_readonly("requested", &mlst::StopFlag::Requested);

  // No init is defined, so Python code receives these objects but cannot construct them. Each read
  // of labels builds a new list, and changing that list leaves the object as it was.
  py::class_<mlst::Progress>(m, "Progress")
      .def_readonly("seconds", &mlst::Progress::seconds)
      .def_readonly("iteration", &mlst::Progress::iteration)
      .def_readonly("size", &mlst::Progress::size)
      .def_readonly("bound", &mlst::Progress::bound)
      .def_readonly("labels", &mlst::Progress::labels)
      .def_readonly("source", &mlst::Progress::source)
      .def("__repr__", [](const mlst::Progress& progress) {
        return "<mlst.Progress size=" + std::to_string(progress.size) + " bound=" + std::to_string(progress.bound) +
               " iteration=" + std::to_string(progress.iteration) + ">";
      });

  py::class_<mlst::Result>(m, "Result")
      .def_readonly("labels", &mlst::Result::labels)
      .def_readonly("size", &mlst::Result::size)
      .def_readonly("seconds", &mlst::Result::seconds)
      .def_readonly("stopped", &mlst::Result::stopped)
      .def("__repr__", [](const mlst::Result& result) {
        return "<mlst.Result size=" + std::to_string(result.size) + (result.stopped ? " stopped" : "") + ">";
      });
  // The base class must already be registered at this point; labels, size, seconds and stopped are
  // inherited from it.
  py::class_<mlst::ExactResult, mlst::Result>(m, "ExactResult")
      .def_readonly("bound", &mlst::ExactResult::bound)
      .def_readonly("proven", &mlst::ExactResult::proven)
      .def_readonly("source", &mlst::ExactResult::source)
      .def("__repr__", [](const mlst::ExactResult& result) {
        return "<mlst.ExactResult size=" + std::to_string(result.size) + " bound=" + std::to_string(result.bound) +
               (result.proven ? " proven" : "") + " source=" + result.source + (result.stopped ? " stopped" : "") + ">";
      });

  m.def(
      "greedy",
      [](const mlst::Instance& instance, const py::object& seed) {
        mlst::GreedyOptions options;
        options.seed = Seed(seed);
        // The GIL may go only after Seed has read its Python object. GreedyOptions holds neither a
        // stop flag nor a callback, so the greedy runs directly on the calling thread.
        py::gil_scoped_release release;
        return mlst::Greedy(instance, options);
      },
      py::arg("instance"), py::arg("seed") = py::none());

  // pybind11 pairs the py::arg entries with the lambda's parameters by position, so a new option
  // has to go in the same place in both lists.
  m.def(
      "search",
      [](const mlst::Instance& instance, const py::object& t, const py::object& iterations, const py::object& seed,
         const py::object& init, const py::object& target, const py::object& tabu, const py::object& draws,
         const py::object& fullScan, const py::object& patience, const py::object& minPatience,
         const py::object& shake, const py::object& threads, const py::object& exchange, const py::object& adopt,
         const py::object& callback, const py::object& stop) {
        mlst::SearchOptions options;
        // An argument left None stays an empty optional. These casts read Python objects, so they
        // are done here, before RunInterruptible gives up the GIL.
        options.seconds = Optional<double>(t, "t");
        options.iterations = Optional<long long>(iterations, "iterations");
        options.seed = Seed(seed);
        options.init = Optional<std::vector<int>>(init, "init");
        options.target = Optional<int>(target, "target");
        options.tabu = Optional<int>(tabu, "tabu");
        options.draws = Optional<int>(draws, "draws");
        options.fullScan = Optional<long long>(fullScan, "full_scan");
        options.patience = Optional<int>(patience, "patience");
        options.minPatience = Optional<int>(minPatience, "min_patience");
        options.shake = Optional<double>(shake, "shake");
        options.threads = Optional<int>(threads, "threads");
        options.exchange = Optional<long long>(exchange, "exchange");
        options.adopt = Optional<int>(adopt, "adopt");
        options.onImprovement = WrapCallback(callback);
        options.stop = StopOrNew(stop);
        // Capturing by reference works because RunInterruptible joins the worker before it returns
        // or throws. options is then destroyed on this thread with the GIL held, as the Python
        // reference in its callback requires.
        return RunInterruptible<mlst::Result>(options.stop, [&]() { return mlst::Search(instance, options); });
      },
      py::arg("instance"), py::kw_only(), py::arg("t") = py::none(), py::arg("iterations") = py::none(),
      py::arg("seed") = py::none(), py::arg("init") = py::none(), py::arg("target") = py::none(),
      py::arg("tabu") = py::none(), py::arg("draws") = py::none(), py::arg("full_scan") = py::none(),
      py::arg("patience") = py::none(), py::arg("min_patience") = py::none(), py::arg("shake") = py::none(),
      py::arg("threads") = py::none(), py::arg("exchange") = py::none(), py::arg("adopt") = py::none(),
      py::arg("callback") = py::none(), py::arg("stop") = py::none());

  m.def(
      "exact",
      [](const mlst::Instance& instance, const py::object& t, int threads, const py::object& init, bool verbose,
         const py::object& callback, const py::object& stop) {
        mlst::ExactOptions options;
        options.seconds = Optional<double>(t, "t");
        // threads and verbose arrive already converted by pybind11, so a value of the wrong type
        // there raises TypeError, not the InputError that Optional gives.
        options.threads = threads;
        options.init = Optional<std::vector<int>>(init, "init");
        options.verbose = verbose;
        options.onImprovement = WrapCallback(callback);
        options.stop = StopOrNew(stop);
        return RunInterruptible<mlst::ExactResult>(options.stop, [&]() { return mlst::Exact(instance, options); });
      },
      py::arg("instance"), py::kw_only(), py::arg("t") = py::none(), py::arg("threads") = 1,
      py::arg("init") = py::none(), py::arg("verbose") = false, py::arg("callback") = py::none(),
      py::arg("stop") = py::none());

  m.def("components", &mlst::Components, py::arg("instance"), py::arg("labels"));
}
