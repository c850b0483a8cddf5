// How the libraries outside the two programs' own runtime fail: a Result holds either a value
// or an Error, which names the file at fault and says what is wrong with it in plain words.
//
//   Result<Palette> palette = ReadPaletteFile(path);
//   if (!palette) return palette.error();          // passed on as it is
//   Use(*palette);
//
// An error's message is "FILE: reason" (or the reason alone when no file is at fault); it is
// formed in one place, Error::Message, which also escapes control bytes that came from a file
// so that they cannot act on the terminal the message is printed on.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace gtia {

struct Error {
  std::string file;    // the file at fault, as the user named it; empty when none is
  std::string reason;  // what is wrong, without the file's name: "not a picture that can be read"

  std::string Message() const;
};

// A failure naming `file`.
inline Error Fail(std::string file, std::string reason) { return Error{std::move(file), std::move(reason)}; }
// A failure of no file in particular.
inline Error Fail(std::string reason) { return Error{{}, std::move(reason)}; }

// Text from outside (a file name, bytes of a file) made safe to print: control bytes and DEL
// become \xNN escapes.
std::string PrintableText(std::string_view text);

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// The result of a step that gives nothing back but may fail.
struct Done {};
using Status = Result<Done>;
inline Status Success() { return Done{}; }

}  // namespace gtia
