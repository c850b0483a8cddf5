// Options that several subcommands share, declared once: each Add function adds the option (or
// the group of options) to a subcommand with its help, its check and what it sets.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "colour/palette_model.h"
#include "pictures/fitting.h"
#include "gtia9/palette_choice.h"

namespace CLI {
class App;
}

namespace gtia9 {

// An option whose value is one of a few words, each standing for a value of T; a word not in
// `choices` is refused with the list of them.
template <typename T>
struct Choice {
  const char* word;
  T value;
};
template <typename T>
void AddChoiceOption(CLI::App& command, const std::string& name, T& value, std::vector<Choice<T>> choices,
                     const std::string& help);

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

// The untyped part of AddChoiceOption, so that CLI11 stays out of this header.
void AddWordOption(CLI::App& command, const std::string& name, const std::vector<std::string>& words,
                   const std::function<void(size_t chosen)>& choose, const std::string& help);

template <typename T>
void AddChoiceOption(CLI::App& command, const std::string& name, T& value, std::vector<Choice<T>> choices,
                     const std::string& help) {
  std::vector<std::string> words;
  for (const Choice<T>& choice : choices) words.emplace_back(choice.word);
  AddWordOption(command, name, words, [&value, choices](size_t chosen) { value = choices[chosen].value; }, help);
}

}  // namespace gtia9
