// gtia9 convert [options] PICTURE...
#include <CLI/CLI.hpp>

#include <charconv>
#include <memory>

#include "gtia9/batch.h"
#include "gtia9/command_line.h"
#include "gtia9/messages.h"
#include "gtia9/commands.h"
#include "gtia9/options.h"

namespace gtia9 {

// Declares the options and binds them to one State, then returns the handler that runs after
// parsing. Values that can be judged alone are refused while CLI11 parses; what depends on several
// options together is left to CheckConvertRequest in the handler.
Command AddConvertCommand(CLI::App& gtia9) {
  struct State {
    gtia::ConvertSettings picture;
    MachineChoice machine;
    BatchSettings batch;
    std::vector<std::string> pictures;
  };
  // The options keep plain references into this object, and the returned Command a plain pointer
  // to its list of pictures. The handler's copy of the shared pointer is the only owner left once
  // this function returns, so the Command has to outlive the parsing as well as the run.
  auto state = std::make_shared<State>();
  gtia::ConvertSettings& p = state->picture;
  BatchSettings& s = state->batch;
  CLI::App* convert = gtia9.add_subcommand("convert", "turn pictures into display files, one folder for each");
  convert->footer(
      "Reads PNG, JPEG, GIF, BMP, TGA and PNM pictures. Each is fitted to the display and sliced\n"
      "into nine colour registers per line, of which two change from one line to the next (by the\n"
      "slicer chosen). Its folder, DIR/NAME (NAME: the file name without extension), receives\n"
      "sliced.bin, sliced.pal and sliced.dli, and preview.png, drawn from those files. A picture\n"
      "that already has the display size is taken pixel for pixel. For every picture one line gives\n"
      "the figures of the sliced result against the fitted picture (mean squared error, PSNR, the\n"
      "blurred error and the mean CIEDE2000), and the same for the plain 128-colour mapping, every\n"
      "pixel its nearest colour: the best any register allocation could reach without dithering.");
  convert->add_option("PICTURE", state->pictures, "The pictures to convert; - reads one from standard input.")->type_name("");
  // CLI11 writes a bound variable only when its option is given, so the defaults set in
  // BatchSettings and ConvertSettings hold for whatever is left out. A default changed there must
  // be changed in the help text here too.
  convert->add_option("-o,--output", s.outputFolder, "The folder that receives one folder per picture. Default: the current folder.")
      ->type_name("DIR");
  convert
      ->add_option_function<std::string>(
          "--size",
          [&p](const std::string& value) {
            // ParseSize fills width and height from one word such as 80x192. Throwing
            // ValidationError makes CLI11 stop with a message that names the option, so the
            // handler does not run with a bad size.
            if (const gtia::Status parsed = ParseSize(value, p.fit.width, p.fit.height); !parsed) {
              throw CLI::ValidationError("--size", parsed.error().reason);
            }
          },
          "The display size in pixels: an even width 2..192 by 1..257 lines; the Atari viewer\n"
          "(--xex, --car, --asm) shows at most 96x239. Default: 80x192.")
      ->type_name("WxH");
  AddChoiceOption<gtia::Fit>(*convert, "--fit", p.fit.fit, FitChoices(),
                             "crop: fill the display, cutting off what does not fit; pad: show the whole picture,\n"
                             "on black; stretch: fill the display, proportions ignored. Default: crop.");
  AddChoiceOption<gtia::SlicerName>(*convert, "--slicer", p.slicer, SlicerChoices(),
                                    "eye: every line's registers chosen for what the eye sees, the pixels dithered within\n"
                                    "their line's colours; morrit: the pixels mapped onto the 128 colours, then morrit's\n"
                                    "own slicer, byte for byte as talvenor and morrit give it. Default: eye.");
  AddChoiceOption<gtia::Dither>(
      *convert, "--dither", p.dither, DitherChoices(),
      "none: every pixel the nearest colour (eye: of its line's nine; morrit: of all 128, as\n"
      "talvenor maps it); diffuse (or floyd): error diffusion (eye: within the line's colours;\n"
      "morrit: Floyd-Steinberg over all 128); ordered: an ordered pattern; auto (or default):\n"
      "none for artwork (few colours, flat areas), else diffuse with eye and none with morrit.\n"
      "Default: auto.");
  AddChoiceOption<gtia::Border>(*convert, "--border", p.border, BorderChoices(),
                                "changing: register 8, which is also the border's colour, is one of the nine like the\n"
                                "others, so the border left and right of the picture may stripe; fixed: register 8\n"
                                "keeps one colour for the whole picture. Default: changing.");
  AddPictureAdjustmentOptions(*convert, p.adjustments);
  AddFlag(*convert, "--keep-indexed", p.outputs.indexed,
          "Also write bc128.bin (the indexed picture that morrit reads) and bc128.bmp.");
  AddFlag(*convert, "--xex", p.outputs.xex,
          "Also write picture.xex, the picture with its viewer, for an Atari or an emulator\n"
          "(at most 96 x 239).");
  AddFlag(*convert, "--car", p.outputs.cartridge, "Also write picture.car, the same as a 16 KiB cartridge.");
  // Kept in the batch settings, unlike the --xex and --car flags in p.outputs: ConvertFitted does
  // not make the kit. ConvertPictureFile takes this flag as an argument of its own and builds the
  // kit from the finished display files.
  AddFlag(*convert, "--asm", s.coderKit,
          "Also write asm/, the picture as a source folder for the ca65 assembler: its data,\n"
          "the display list, the viewer's interrupt kernel, a program that shows it and its\n"
          "linker configuration, and picture.h for cc65 C programs (at most 96 x 239).");
  AddMachineOptions(*convert, state->machine);
  convert
      ->add_option("--report", s.reportPath,
                   "Write the figures for every line of every picture, and for the whole picture (line\n"
                   "\"all\"): picture,line, then mse,psnr_db,blurred,ciede2000 of the sliced result (sliced_)\n"
                   "and of the 128-colour mapping (mapped_). - writes it on standard output in place of\n"
                   "the lines of figures.")
      ->type_name("FILE.csv");
  convert
      ->add_option_function<int>(
          "-j,--jobs",
          [&s](const int& jobs) {
            // In BatchSettings 0 jobs means one per processor, but that is only the value of an
            // option left out; a typed 0 is refused like any other number outside 1 to 256.
            if (jobs < 1 || jobs > 256) {
              throw CLI::ValidationError("--jobs", "'" + std::to_string(jobs) + "' is not a number of jobs from 1 to 256");
            }
            s.jobs = jobs;
          },
          "Convert N pictures at once (1..256). Default: one per processor.")
      ->type_name("N");
  convert
      ->add_option_function<std::string>(
          "--memory",
          [&s](const std::string& text) {
            // Read here rather than by CLI11, so the refusal quotes what was typed.
            constexpr int64_t least = 64, most = int64_t{1} << 30;
            int64_t mebibytes = 0;
            // from_chars skips no blanks, accepts no plus sign and stops at the first character
            // that is not a digit. For "512MB" it reads 512 and leaves `end` at the M, so the test
            // that `end` reached the end of the text refuses it. A number too large for 64 bits is
            // reported in `problem`, and a negative one falls below `least`.
            const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), mebibytes);
            if (text.empty() || problem != std::errc() || end != text.data() + text.size() || mebibytes < least ||
                mebibytes > most) {
              throw CLI::ValidationError("--memory", "'" + gtia::PrintableText(text) + "' is not a number of MiB from " +
                                                         std::to_string(least) + " to " + std::to_string(most));
            }
            // From MiB to bytes: 512 becomes 536870912. The upper limit of 2^30 MiB gives 2^50
            // bytes, so the shift cannot overflow. Without the option the budget stays 0, which
            // stands for DefaultMemoryBudget().
            s.memoryBudget = mebibytes << 20;
          },
          "The most memory, in MiB, that the pictures being converted at once may take together;\n"
          "a picture waits for its share. Default: half the machine's memory, at most 4096.")
      ->type_name("MIB");
  AddFlag(*convert, "--timings", s.timings,
          "Print the time of each stage (decode, fit, map, slice, write) for every picture.");
  // The callback ignores any value, so disable_flag_override makes CLI11 refuse one, as in
  // --no-progress=false, which would otherwise be accepted.
  convert
      ->add_flag_callback("--no-progress", [&s] { s.progress = false; },
                          "Draw no progress bar (it is drawn only when standard error is a terminal).")
      ->disable_flag_override();
  return {convert, &state->pictures, "PICTURE...", 1, -1,
          [state](Streams& streams) {
            // The pixel aspect depends on the machine options, which may be typed in any order, so
            // it is worked out only now that all of them are known. It must be set before the
            // check and the run, since both are given these settings.
            state->picture.fit.pixelAspect = state->machine.PixelAspect();
            // Checks the request as a whole before any picture is read. A refusal marked as usage
            // gets the usage message and ExitUsage; any other is a plain error with ExitFailed, so
            // scripts can tell a mistyped command from one that could not be carried out.
            if (const auto refusal = CheckConvertRequest(state->pictures, state->picture, state->batch)) {
              if (refusal->usage) {
                PrintUsageError(streams, "convert: " + refusal->why, "convert");
                return ExitUsage;
              }
              PrintError(streams, "convert: " + refusal->why);
              return ExitFailed;
            }
            return RunConvert(state->pictures, state->picture, state->machine, state->batch, streams);
          }};
}

}  // namespace gtia9
