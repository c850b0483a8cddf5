// gtia9 convert [options] PICTURE...
#include <CLI/CLI.hpp>

#include <memory>

#include "gtia9/batch.h"
#include "gtia9/commands.h"
#include "gtia9/options.h"

namespace gtia9 {

Command AddConvertCommand(CLI::App& gtia9) {
  struct State {
    ConvertSettings settings;
    std::vector<std::string> pictures;
  };
  auto state = std::make_shared<State>();
  ConvertSettings& s = state->settings;
  CLI::App* convert = gtia9.add_subcommand("convert", "turn pictures into display files, one folder for each");
  convert->footer(
      "Reads PNG, JPEG, GIF, BMP, TGA and PNM pictures. Each is fitted to the display, mapped onto\n"
      "the 128 palette colours and sliced into nine colour registers per line, of which two change\n"
      "from one line to the next. Its folder, DIR/NAME (NAME: the file name without extension),\n"
      "receives sliced.bin, sliced.pal and sliced.dli, and preview.png, drawn from those files.\n"
      "A picture that already has the display size is taken pixel for pixel. For every picture one\n"
      "line gives the mean squared error and PSNR of the sliced result against the fitted picture,\n"
      "and the same for the plain 128-colour mapping, the best any register allocation could reach.");
  convert->add_option("PICTURE", state->pictures, "The pictures to convert.")->type_name("");
  convert->add_option("-o,--output", s.outputFolder, "The folder that receives one folder per picture. Default: the current folder.")
      ->type_name("DIR");
  convert
      ->add_option_function<std::string>(
          "--size",
          [&s](const std::string& value) {
            if (const gtia::Status parsed = ParseSize(value, s.fit.width, s.fit.height); !parsed) {
              throw CLI::ValidationError("--size", parsed.error().reason);
            }
          },
          "The display size in pixels: an even width 2..192 by 1..257 lines. Default: 80x192.")
      ->type_name("WxH");
  AddChoiceOption<Fit>(*convert, "--fit", s.fit.fit,
                       {{"crop", Fit::Crop}, {"pad", Fit::Pad}, {"stretch", Fit::Stretch}},
                       "crop: fill the display, cutting off what does not fit; pad: show the whole picture,\n"
                       "on black; stretch: fill the display, proportions ignored. Default: crop.");
  AddChoiceOption<SlicerName>(*convert, "--slicer", s.slice.slicer,
                              {{"eye", SlicerName::Eye}, {"morrit", SlicerName::Morrit}},
                              "eye: every line's registers chosen for what the eye sees, the pixels dithered within\n"
                              "their line's colours; morrit: the pixels mapped onto the 128 colours, then morrit's\n"
                              "own slicer, byte for byte as talvenor and morrit give it. Default: eye.");
  AddChoiceOption<DitherChoice>(
      *convert, "--dither", s.slice.dither,
      {{"none", DitherChoice::None}, {"diffuse", DitherChoice::Diffuse}, {"floyd", DitherChoice::Diffuse},
       {"ordered", DitherChoice::Ordered}},
      "none: every pixel the nearest colour (eye: of its line's nine; morrit: of all 128, as talvenor\n"
      "maps it); diffuse (or floyd): error diffusion (eye: within the line's colours; morrit: Floyd-\n"
      "Steinberg over all 128); ordered: an ordered pattern. Default: diffuse with eye, none with\n"
      "morrit.");
  AddFlag(*convert, "--keep-indexed", s.keepIndexed,
          "Also write bc128.bin (the indexed picture that morrit reads) and bc128.bmp.");
  AddFlag(*convert, "--xex", s.writeXex,
          "Also write picture.xex, the picture with its viewer, for an Atari or an emulator\n"
          "(at most 96 x 239).");
  AddFlag(*convert, "--car", s.writeCartridge, "Also write picture.car, the same as a 16 KiB cartridge.");
  AddMachineOptions(*convert, s.machine);
  convert
      ->add_option("--report", s.reportPath,
                   "Write the figures for every line of every picture, and for the whole picture (line\n"
                   "\"all\"): picture,line,sliced_mse,sliced_psnr_db,mapped_mse,mapped_psnr_db.")
      ->type_name("FILE.csv");
  convert
      ->add_option_function<int>(
          "-j,--jobs",
          [&s](const int& jobs) {
            if (jobs < 1 || jobs > 256) {
              throw CLI::ValidationError("--jobs", "'" + std::to_string(jobs) + "' is not a number of jobs from 1 to 256");
            }
            s.jobs = jobs;
          },
          "Convert N pictures at once (1..256). Default: one per processor.")
      ->type_name("N");
  convert
      ->add_option_function<int64_t>(
          "--memory",
          [&s](const int64_t& mebibytes) {
            if (mebibytes < 64 || mebibytes > (int64_t{1} << 30)) {
              throw CLI::ValidationError("--memory", "'" + std::to_string(mebibytes) +
                                                         "' is not a number of MiB from 64 up");
            }
            s.memoryBudget = mebibytes << 20;
          },
          "The most memory, in MiB, that the pictures being converted at once may take together;\n"
          "a picture waits for its share. Default: half the machine's memory, at most 4096.")
      ->type_name("MIB");
  AddFlag(*convert, "--timings", s.timings,
          "Print the time of each stage (decode, fit, map, slice, write) for every picture.");
  convert
      ->add_flag_callback("--no-progress", [&s] { s.progress = false; },
                          "Draw no progress bar (it is drawn only when standard error is a terminal).")
      ->disable_flag_override();
  return {convert, &state->pictures, "PICTURE...", 1, -1,
          [state](Streams& streams) {
            state->settings.fit.pixelAspect = state->settings.machine.PixelAspect();
            return RunConvert(state->pictures, state->settings, streams);
          }};
}

}  // namespace gtia9
