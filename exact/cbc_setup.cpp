#include "exact/cbc_setup.h"

#include <CbcModel.hpp>
#include <CoinMessageHandler.hpp>
#include <OsiClpSolverInterface.hpp>
#include <OsiSolverInterface.hpp>

void ConfigureCbcModel(CbcModel& model, bool verbose, int threads, double seconds) {
  const int level = verbose ? 1 : 0;
  model.setLogLevel(level);
  model.messageHandler()->setLogLevel(level);
  model.solver()->messageHandler()->setLogLevel(level);
  model.solver()->setHintParam(OsiDoReducePrint, !verbose, OsiHintTry);
  model.setNumberThreads(threads > 1 ? threads : 0);
  if (seconds > 0.0) {
    model.setUseElapsedTime(true);
    model.setMaximumSeconds(seconds);
    // CBC looks at its clock between LP solves only; one LP (strong branching runs
    // many at the root) must not outlast the limit either.
    if (auto* clp = dynamic_cast<OsiClpSolverInterface*>(model.solver())) {
      clp->getModelPtr()->setMaximumWallSeconds(seconds);
    }
  }
}
