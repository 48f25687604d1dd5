// What an mlst::Instance holds: the instance as the loader gives it to the programs.
#pragma once

#include "mlst/mlst.h"
#include "shared/instance.h"

struct mlst::Instance::Data {
  int V = 0;
  int E = 0;  // as declared by the problem line
  int L = 0;
  EdgesByLabel edgesByLabel;
};
