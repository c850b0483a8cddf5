/*
 * Forms the text of an error and escapes it byte by byte.
 */
#include "common/result.h"

#include <cstdio>

namespace gtia {

std::string PrintableText(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A line feed becomes \x0A; bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
    if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      printable += escape;
    } else {
      printable += c;
    }
  }
  return printable;
}

std::string Error::Message() const {
  return PrintableText(file.empty() ? reason : file + ": " + reason);
}

}  // namespace gtia
