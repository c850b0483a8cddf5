// gtia9 run in the test's own process, as its command line gives it, with what it prints kept.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gtia9/command_line.h"

namespace gtia9::testing {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// The user's configuration file stays out of the tests, unless a test names one.
inline Outcome Gtia9(const std::vector<std::string>& arguments) {
  ::setenv("GTIA9_CONFIG", "", 1);
  std::ostringstream out, err;
  Streams streams{out, err, false};
  Outcome run;
  run.status = RunGtia9(arguments, streams);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace gtia9::testing
