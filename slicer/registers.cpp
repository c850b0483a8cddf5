#include "slicer/registers.h"

#include <span>

#include "slicer/census_merge.h"

namespace gtia {
namespace {

size_t At(int index) { return static_cast<size_t>(index); }

std::span<int16_t> WidthOf(LinePixels& linePixels, int16_t width) {
  return std::span<int16_t>(linePixels).first(At(width));
}

// The first register, from 0 up to `count` - 1, that holds `colour`; -1 when none does.
int FindRegister(const RegisterColours& registers, int count, int colour) {
  for (int r = 0; r < count; ++r) {
    if (registers[At(r)] == colour) return r;
  }
  return -1;
}

}  // namespace

void AllocateFirstLineRegisters(SlicerData& data, SliceSink& sink) {
  const ColourList& ranked = data.rankedColours;
  data.registerColours.fill(FreeRegister);
  int searched = ranked.length;
  if (data.border == Border::Fixed) {
    data.registerColours[At(BorderRegister)] = ranked.colours[0];
    for (int i = 1; i < ranked.length; ++i) data.registerColours[At(i - 1)] = ranked.colours[At(i)];
    searched = MaxLineColours;
  } else {
    for (int i = 0; i < ranked.length; ++i) data.registerColours[At(i)] = ranked.colours[At(i)];
  }

  for (int x = 0; x < data.width; ++x) {
    const int16_t pixel = data.linePixels[At(x)];
    const int r = FindRegister(data.registerColours, searched, pixel);
    if (r < 0) {
      sink.ColourMissing(0, pixel);
      continue;
    }
    data.outputPixels[At(x)] = static_cast<int16_t>(r);
  }
  sink.InitialRegisters(data.registerColours);
}

SliceEnding AllocateLaterLineRegisters(SlicerData& data, int16_t y, SliceSink& sink) {
  const ColourList& ranked = data.rankedColours;
  ColourList& candidates = data.candidates;
  RegisterColours& registers = data.registerColours;
  RegisterColours& previous = data.previousRegisterColours;

  // Save and clear.
  previous = registers;
  registers.fill(FreeRegister);

  // Carry: the highest-ranked colours that a register of the line above held go back into it.
  std::array<bool, PaletteSize> carried{};
  int16_t carriedCount = 0;
  if (data.border == Border::Fixed) {
    // The border's colour is carried first whether the line shows it or not.
    const int16_t colour = previous[At(BorderRegister)];
    candidates.colours[0] = colour;
    candidates.counts[0] = 0;
    registers[At(BorderRegister)] = colour;
    carried[At(colour)] = true;
    carriedCount = 1;
  }
  for (int i = 0; i < ranked.length && carriedCount < CarryLimit; ++i) {
    const int16_t colour = ranked.colours[At(i)];
    if (carried[At(colour)]) continue;
    const int r = FindRegister(previous, RegisterCount, colour);
    if (r < 0) continue;
    candidates.colours[At(carriedCount)] = colour;
    candidates.counts[At(carriedCount)] = 0;
    registers[At(r)] = colour;
    carried[At(colour)] = true;
    ++carriedCount;
  }

  // Candidate list: the carried colours, then every other colour of the line in ranked order.
  // The ranked colours are distinct, so a colour is already listed exactly when it was carried.
  candidates.length = carriedCount;
  for (int i = 0; i < ranked.length; ++i) {
    const int16_t colour = ranked.colours[At(i)];
    if (carried[At(colour)]) continue;
    candidates.colours[At(candidates.length)] = colour;
    candidates.counts[At(candidates.length)] = ranked.counts[At(i)];
    ++candidates.length;
  }

  // Reduce to at most MaxChangesPerLine new colours.
  MergeLaterLine(candidates, carriedCount, WidthOf(data.linePixels, data.width), data.distances);

  // New colours take the lowest free registers.
  for (int i = carriedCount; i < candidates.length; ++i) {
    const int r = FindRegister(registers, RegisterCount, FreeRegister);
    if (r < 0) return SliceEnding::NoFreeRegister;
    registers[At(r)] = candidates.colours[At(i)];
  }

  // Map pixels.
  for (int x = 0; x < data.width; ++x) {
    const int r = FindRegister(registers, RegisterCount, data.linePixels[At(x)]);
    if (r < 0) return SliceEnding::PixelWithoutRegister;
    data.outputPixels[At(x)] = static_cast<int16_t>(r);
  }

  // Refill: a register the line does not use keeps the colour of the line above. This comes
  // after the mapping, so no pixel refers to a refilled register.
  for (int r = 0; r < MaxLineColours; ++r) {
    if (registers[At(r)] == FreeRegister) registers[At(r)] = previous[At(r)];
  }

  // Change records, then fill records for the slots left over.
  int16_t slot = 0;
  for (int r = 0; r < MaxLineColours && slot < MaxChangesPerLine; ++r) {
    if (registers[At(r)] != FreeRegister && registers[At(r)] != previous[At(r)]) {
      sink.ChangeRecord(slot, y, static_cast<int16_t>(r), static_cast<int16_t>(registers[At(r)] * 2));
      ++slot;
    }
  }
  for (; slot < MaxChangesPerLine; ++slot) {
    sink.ChangeRecord(slot, y, 0, static_cast<int16_t>(registers[0] * 2));
  }
  return SliceEnding::Completed;
}

}  // namespace gtia
