/*
 * Applies the shared log, thread and time settings to a CBC model and to the solver it already
 * holds.
 */
#include "exact/cbc_setup.h"

#include <CbcModel.hpp>
#include <CoinMessageHandler.hpp>
#include <OsiSolverInterface.hpp>

namespace mlst {

void ConfigureCbcModel(CbcModel& model, bool verbose, int threads, double seconds) {
  const int level = verbose ? 1 : 0;
  model.setLogLevel(level);
  model.messageHandler()->setLogLevel(level);
  model.solver()->messageHandler()->setLogLevel(level);
  model.solver()->setHintParam(OsiDoReducePrint, !verbose, OsiHintTry);
  model.setNumberThreads(threads > 1 ? threads : 0);
  if (seconds > 0.0) {
    // Measures the limit in wall-clock time; CPU time would add up over threads.
    model.setUseElapsedTime(true);
    model.setMaximumSeconds(seconds);
  }
}

}  // namespace mlst
