// The three standard streams of a process, kept in place before anything else is opened.
#pragma once

namespace gtia {

// Makes sure that standard input, output and error are open, on /dev/null where they were
// closed, so that no file the program opens later takes one of their numbers and receives its
// console text. Called first thing in every main.
void KeepStandardStreamsOpen();

}  // namespace gtia
