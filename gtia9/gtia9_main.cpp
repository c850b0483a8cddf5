// gtia9: from any picture to the display files of the GTIA's nine-colour mode.
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "common/standard_streams.h"
#include "gtia9/command_line.h"
#include "gtia9/messages.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Memory that a stage frees is kept for the next instead of going back to the system, to be
  // asked for again and zeroed page by page: a conversion then meets half the page faults, and
  // takes some 10% less time. Blocks of 32 MiB and more (a large picture that a decoder holds
  // whole) are still mapped on their own and given back when freed.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  gtia::KeepStandardStreamsOpen();
  // A file-size limit fails the write, which is reported, instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  gtia9::Streams streams{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
  int status = gtia9::ExitFailed;
  try {
    status = gtia9::RunGtia9(arguments, streams);
  } catch (const std::bad_alloc&) {
    gtia9::PrintError(streams, "out of memory");
  } catch (const std::exception& failure) {
    gtia9::PrintError(streams, failure.what());
  }
  std::cout.flush();
  return std::cout ? status : gtia9::ExitFailed;
}
