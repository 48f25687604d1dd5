// One branch and cut in CBC on the label-cover model, with the callbacks of
// callbacks.h in place.
#pragma once

#include <memory>

#include "exact/exact.h"
#include "exact/incumbent_calls.h"
#include "exact/model.h"
#include "exact/separation.h"
#include "exact/state.h"

namespace mlst {

// Runs CBC on the model with `rows`, from the state's best set, for at most `seconds`
// (0: no limit); the state collects what it finds and proves. Returns the number of
// nodes of its tree.
int RunBranchAndCut(const std::shared_ptr<const CutGraph>& graph, const StartingRows& rows,
                    const ExactSettings& settings, double seconds, BranchAndCutState& state,
                    const std::shared_ptr<IncumbentFinderCalls>& finderCalls);

}  // namespace mlst
