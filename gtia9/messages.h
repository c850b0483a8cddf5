// How gtia9 speaks to the user on standard error: every line starts "gtia9: ", a warning
// "gtia9: warning: ", and control bytes of names the user gave are shown escaped.
#pragma once

#include <string_view>

#include "gtia9/commands.h"

namespace gtia9 {

void PrintError(Streams& streams, std::string_view message);
void PrintWarning(Streams& streams, std::string_view message);

}  // namespace gtia9
