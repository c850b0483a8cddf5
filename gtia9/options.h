// Options that several subcommands share, declared once: each Add function adds the option (or
// the group of options) to a subcommand with its help, its check and what it sets.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "colour/palette_model.h"
#include "convert/convert.h"
#include "gtia9/palette_choice.h"

namespace CLI {
class App;
}

namespace gtia9 {

// An option whose value is one of a few words, in any case, each standing for a value of T; a
// word not in `choices` is refused with the list of them.
template <typename T>
struct Choice {
  const char* word;
  T value;
};
template <typename T>
void AddChoiceOption(CLI::App& command, const std::string& name, T& value, std::vector<Choice<T>> choices,
                     const std::string& help);

// The words of the choices that convert takes and a folder's record keeps, each in one place.
const std::vector<Choice<gtia::Machine>>& MachineChoices();
const std::vector<Choice<gtia::Fit>>& FitChoices();
const std::vector<Choice<gtia::SlicerName>>& SlicerChoices();
const std::vector<Choice<gtia::Dither>>& DitherChoices();
const std::vector<Choice<gtia::Border>>& BorderChoices();

// The word of `value` in `choices` (the first, where several words mean it).
template <typename T>
const char* WordOf(const std::vector<Choice<T>>& choices, T value) {
  for (const Choice<T>& choice : choices) {
    if (choice.value == value) return choice.word;
  }
  return "";
}
// The value of `word` in `choices`, in any case; nullptr when it is none of them.
template <typename T>
const T* ValueOf(const std::vector<Choice<T>>& choices, std::string_view word);
bool SameWord(std::string_view a, std::string_view b);  // letters in any case

// A flag; it takes no value ("--flag=yes" is refused).
void AddFlag(CLI::App& command, const std::string& name, bool& value, const std::string& help);

// --machine ntsc|pal, with what can take the place of the machine's colours and pixel shape:
// --chart FILE and --palette FILE.act (which exclude each other), --pixel-aspect A.
void AddMachineOptions(CLI::App& command, MachineChoice& choice);
// --machine ntsc|pal alone.
void AddMachineOption(CLI::App& command, gtia::Machine& machine, const std::string& help);

// Parsers of option values, also tested on their own. The error says what is wrong.
gtia::Status ParseSize(std::string_view text, int& width, int& height);
gtia::Status ParsePixelAspect(std::string_view text, double& aspect);

// --levels auto|none, --brightness, --contrast, --gamma and --saturation, each refused outside
// its range (convert/adjustments.h).
void AddPictureAdjustmentOptions(CLI::App& command, gtia::PictureAdjustments& adjustments);

// The untyped part of AddChoiceOption, so that CLI11 stays out of this header.
void AddWordOption(CLI::App& command, const std::string& name, const std::vector<std::string>& words,
                   const std::function<void(size_t chosen)>& choose, const std::string& help);

template <typename T>
const T* ValueOf(const std::vector<Choice<T>>& choices, std::string_view word) {
  for (const Choice<T>& choice : choices) {
    if (SameWord(choice.word, word)) return &choice.value;
  }
  return nullptr;
}

template <typename T>
void AddChoiceOption(CLI::App& command, const std::string& name, T& value, std::vector<Choice<T>> choices,
                     const std::string& help) {
  std::vector<std::string> words;
  for (const Choice<T>& choice : choices) words.emplace_back(choice.word);
  AddWordOption(command, name, words, [&value, choices](size_t chosen) { value = choices[chosen].value; }, help);
}

}  // namespace gtia9
