#include "gtia9/messages.h"

#include <ostream>
#include <string>

#include "common/result.h"

namespace gtia9 {

void PrintError(Streams& streams, std::string_view message) {
  streams.err << "gtia9: " << gtia::PrintableText(std::string(message)) << "\n" << std::flush;
}

void PrintWarning(Streams& streams, std::string_view message) {
  streams.err << "gtia9: warning: " << gtia::PrintableText(std::string(message)) << "\n" << std::flush;
}

}  // namespace gtia9
