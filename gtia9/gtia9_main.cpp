// gtia9: from any picture to the display files of the GTIA's nine-colour mode.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "gtia9/command_line.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  gtia9::Streams streams{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
  const int status = gtia9::RunGtia9(arguments, streams);
  std::cout.flush();
  return std::cout ? status : gtia9::ExitFailed;
}
