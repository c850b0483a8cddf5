/*
 * Turns a picture's display files into the sources a programmer needs to show it: fixed assembler
 * files copied as they are, and picture.s and picture.h, written out as text. BuildCoderKit has
 * the viewer lay out the picture with its screen at address 0, ReadImage takes that memory image
 * apart into a Picture, and both text writers print from it, so the two hold the same data.
 * Addresses in the viewer's display list are turned into offsets from the kit's own labels, which
 * leaves the placing to the program's linker.
 */
#include "kit/coder_kit.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "kit/kit_sources.h"
#include "viewer/viewer_bytes.h"
#include "viewer/viewer_image.h"

namespace gtia {
namespace {

// The viewer lays out its screen from here; the kit's addresses are relative to its own Screen.
constexpr uint16_t ScreenOrigin = 0x0000;

// ANTIC's instructions, as far as the kit tells them apart.
constexpr uint8_t InterruptBit = 0x80, LoadMemoryScanBit = 0x40;
// Mode 0 is blank lines, 1 a jump, and 2 to 15 draw from the screen. The meaning of bit 0x40
// depends on the mode: $41 jumps and waits for the vertical blank, while $4E is a mode 14 line
// that loads a new screen address.
constexpr uint8_t ModeBits = 0x0F, JumpMode = 0x01;

// `digits` is a least width, filled with zeros: 5 with two digits and "$" gives $05. A longer
// value is not cut to it.
std::string Hex(uint32_t value, int digits, const char* prefix) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%0*X", prefix, digits, static_cast<unsigned>(value));
  return text;
}

// One instruction of the display list, with the address it carries, if any.
struct Instruction {
  uint8_t code = 0;
  bool hasAddress = false;
  uint16_t address = 0;
};

// An instruction takes one byte, or three when it carries an address, low byte first: 4E 00 10 is
// code $4E with address $1000.
std::vector<Instruction> ReadDisplayList(const std::vector<uint8_t>& list) {
  std::vector<Instruction> instructions;
  for (size_t at = 0; at < list.size();) {
    Instruction instruction;
    instruction.code = list[at++];
    const int mode = instruction.code & ModeBits;
    // Mode 0 must stay out of this: there bit 0x40 belongs to the count of blank lines, so $70 is
    // eight blank lines and no address follows.
    instruction.hasAddress = mode == JumpMode || (mode >= 2 && (instruction.code & LoadMemoryScanBit) != 0);
    // The length check keeps the read inside the list; an address cut off by its end stays 0.
    if (instruction.hasAddress && at + 2 <= list.size()) {
      instruction.address = static_cast<uint16_t>(list[at] | list[at + 1] << 8);
      at += 2;
    }
    instructions.push_back(instruction);
  }
  return instructions;
}

// What the kit needs of the viewer's memory image.
struct Picture {
  int width = 0, height = 0;
  uint8_t lineCount = 0, playfieldDma = 0;
  // `changes` holds four parts of 256 bytes, one after the other, and `screen` starts at
  // ScreenOrigin, so a line's address is also its index there.
  std::vector<uint8_t> colours, changes, screen;
  std::vector<Instruction> displayList;
  std::vector<uint16_t> lineAddresses;  // every mode line's first byte, from the screen's start
  // Either 48 or 40 once ReadImage has run; the line addresses and the row lengths are worked out
  // from it.
  int lineBytes = 0;
  int blankLines = 0;  // above the picture
};

// Blocks are recognized by their start address, so their order does not matter, but the screen's
// origin must differ from the other blocks' addresses. The display list is walked after the loop,
// because the line length comes from the header, which may follow the list.
Picture ReadImage(const DisplayFiles& files, const ViewerImage& image) {
  Picture picture;
  picture.width = files.width;
  picture.height = files.height;
  for (const MemoryBlock& block : image.blocks) {
    if (block.address == viewer_bytes::DisplayList) picture.displayList = ReadDisplayList(block.bytes);
    if (block.address == viewer_bytes::ChangeTable) picture.changes = block.bytes;
    if (block.address == ScreenOrigin) picture.screen = block.bytes;
    if (block.address == viewer_bytes::PictureHeader) {
      // The header is the line count, the DMACTL value and then the colours. The first two are
      // checked by at(); the colours are copied through plain iterators, so the block must hold
      // them all.
      picture.lineCount = block.bytes.at(0);
      picture.playfieldDma = block.bytes.at(1);
      picture.colours.assign(block.bytes.begin() + 2, block.bytes.begin() + 2 + DisplayRegisters);
    }
  }
  // ChangeTableRows reads the whole table, so a shorter or absent block is filled up with zeros.
  picture.changes.resize(ChangeTableBytes, 0);
  // The two lowest bits of DMACTL choose the playfield: 3 is the wide one, with 48 bytes a line in
  // the modes used here; other values are taken as 40.
  picture.lineBytes = (picture.playfieldDma & 3) == 3 ? 48 : 40;
  uint16_t scan = 0;
  for (const Instruction& instruction : picture.displayList) {
    const int mode = instruction.code & ModeBits;
    // Bits 4 to 6 hold the number of blank lines less one, so three $70 instructions give 3 x 8 =
    // 24. Counting stops at the first mode line, as later blanks do not move the picture's top.
    if (mode == 0 && picture.lineAddresses.empty()) picture.blankLines += ((instruction.code >> 4) & 7) + 1;
    if (mode < 2) continue;
    // A line without an address goes on where the last one ended, as ANTIC does: after a 48-byte
    // line at $0000 comes $0030. ANTIC's counter wraps inside 4 KiB and this sum does not, so the
    // list must load an address at each such boundary.
    if (instruction.hasAddress) scan = instruction.address;
    picture.lineAddresses.push_back(static_cast<uint16_t>(scan - ScreenOrigin));
    scan = static_cast<uint16_t>(scan + picture.lineBytes);
  }
  return picture;
}

// Rows of `.byte` (or of a C initializer), `perRow` values to a row.
std::string ByteRows(const uint8_t* bytes, size_t count, size_t perRow, bool c) {
  std::string rows;
  for (size_t row = 0; row < count; row += perRow) {
    rows += c ? "    " : "        .byte   ";
    for (size_t i = row; i < std::min(count, row + perRow); ++i) {
      rows += c ? Hex(bytes[i], 2, "0x") + "," : Hex(bytes[i], 2, "$");
      // A .byte row may not end in a comma, while in C the comma must stay, since the initializer
      // goes on in the next row.
      if (!c && i + 1 < std::min(count, row + perRow)) rows += ",";
    }
    rows += "\n";
  }
  return rows;
}

std::string PlayfieldName(const Picture& picture) { return picture.lineBytes == 48 ? "wide" : "normal"; }

std::string AboutThePicture(const Picture& picture, const char* comment) {
  const std::string c = comment;
  return c + " " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + " pixels, the " +
         PlayfieldName(picture) + " playfield (" + std::to_string(picture.lineBytes) +
         " bytes a line); line 0 is scan line " + std::to_string(8 + picture.blankLines) + ".\n";
}

// In the order of the hardware addresses, from $D012 for COLPM0 to $D01A for COLBK; ColourComment
// relies on this to work out each address.
const char* RegisterNames[DisplayRegisters] = {"COLPM0", "COLPM1", "COLPM2", "COLPM3", "COLPF0",
                                               "COLPF1", "COLPF2", "COLPF3", "COLBK"};

// `line` counts mode lines alone, so the comments number the picture's lines from 0 and pass over
// blanks and jumps.
std::string AssemblerDisplayList(const Picture& picture) {
  std::string text;
  int line = 0;
  const auto& list = picture.displayList;
  for (size_t i = 0; i < list.size(); ++i) {
    const Instruction& instruction = list[i];
    const int mode = instruction.code & ModeBits;
    if (mode == JumpMode) {
      text += "        .byte   " + Hex(instruction.code, 2, "$") + "                     ; back to the start, " +
              ((instruction.code & LoadMemoryScanBit) != 0 ? "at the vertical blank\n" : "now\n");
      // The address is one in the viewer's memory; just its distance from the start of the list
      // holds in the kit. A jump to the start becomes the plain label.
      const int offset = instruction.address - viewer_bytes::DisplayList;
      text += "        .word   DisplayList" + (offset == 0 ? std::string() : " + " + std::to_string(offset)) + "\n";
    } else if (mode == 0) {
      const int blank = ((instruction.code >> 4) & 7) + 1;
      text += "        .byte   " + Hex(instruction.code, 2, "$") + "                     ; " + std::to_string(blank) +
              (blank == 1 ? " blank line" : " blank lines") +
              ((instruction.code & InterruptBit) != 0 ? "; the last one's interrupt runs LineKernel\n" : "\n");
    } else if (instruction.hasAddress) {
      text += "        .byte   " + Hex(instruction.code, 2, "$") + "                     ; line " + std::to_string(line) +
              ", from a new screen address\n";
      text += "        .word   Screen + " + Hex(instruction.address - ScreenOrigin, 4, "$") + "\n";
      ++line;
    } else {
      // A run of lines that go on from the line above, 16 to a row.
      size_t end = i;
      while (end < list.size() && end - i < 16 && list[end].code == instruction.code && !list[end].hasAddress) ++end;
      // The instruction at `i` itself meets the loop's conditions, so there is at least one code.
      // With at most 16, ByteRows gives exactly one row.
      std::vector<uint8_t> codes(end - i, instruction.code);
      std::string row = ByteRows(codes.data(), codes.size(), 16, false);
      // The newline goes so that the comment can follow on the same row; it is added again after
      // the comment.
      row.pop_back();
      const int last = line + static_cast<int>(codes.size()) - 1;
      text += row + "  ; line" + (last == line ? " " + std::to_string(line) : "s " + std::to_string(line) + ".." +
                                                                             std::to_string(last)) + "\n";
      line = last + 1;
      // One short of the end, because the loop's own step adds one.
      i = end - 1;
    }
  }
  return text;
}

// The screen as rows of bytes, line by line, with the gaps before 4 KiB boundaries; `c` for a C
// initializer.
std::string ScreenRows(const Picture& picture, bool c) {
  // `at` is the first byte not yet printed. Lines must come in rising address order; then each
  // byte is printed once and the labels' offsets into the output stay right.
  std::string text;
  size_t at = 0;
  const auto gap = [&](size_t to) {
    // Lines that follow directly need no filler, and past this check `to - at` cannot wrap below
    // zero.
    if (to <= at) return;
    const uint8_t fill = picture.screen[at];
    const bool uniform = std::all_of(picture.screen.begin() + static_cast<ptrdiff_t>(at),
                                     picture.screen.begin() + static_cast<ptrdiff_t>(to), [&](uint8_t b) { return b == fill; });
    text += c ? "    /* up to the next 4 KiB boundary: ANTIC cannot fetch a line across one */\n"
              : "        ; up to the next 4 KiB boundary: ANTIC cannot fetch a line across one\n";
    // The assembler can repeat a byte with .res; a C initializer has no such form, so there the
    // gap is written out in full. For instance, 85 lines of 48 bytes end at 4080, and a next line
    // at 4096 leaves 16 bytes to fill.
    if (uniform && !c) {
      text += "        .res    " + std::to_string(to - at) + ", " + Hex(fill, 2, "$") + "\n";
    } else {
      text += ByteRows(picture.screen.data() + at, to - at, 16, c);
    }
    at = to;
  };
  // Two rows to a line: 24 bytes each on the wide playfield, 20 on the normal one.
  const size_t half = static_cast<size_t>(picture.lineBytes / 2);
  for (size_t line = 0; line < picture.lineAddresses.size(); ++line) {
    const size_t address = picture.lineAddresses[line];
    gap(address);
    text += c ? "    /* line " + std::to_string(line) + " */\n" : "        ; line " + std::to_string(line) + "\n";
    // The length is not checked here, so the screen must hold all bytes of each line that the
    // display list names.
    text += ByteRows(picture.screen.data() + address, static_cast<size_t>(picture.lineBytes), half, c);
    at = address + static_cast<size_t>(picture.lineBytes);
  }
  // Prints whatever follows the last line, so the output is as long as the screen block; CHeader
  // declares the array with that size.
  gap(picture.screen.size());
  return text;
}

std::string ChangeTableRows(const Picture& picture, bool c) {
  static const char* const Parts[4] = {"slot 0: register numbers", "slot 0: colour bytes", "slot 1: register numbers",
                                       "slot 1: colour bytes"};
  std::string text;
  for (size_t part = 0; part < 4; ++part) {
    const std::string title = std::string("+") + std::to_string(part * 256) + " " + Parts[part] + ", by line - 1";
    text += c ? "    /* " + title + " */\n" : "        ; " + title + "\n";
    text += ByteRows(picture.changes.data() + part * 256, 256, 16, c);
  }
  return text;
}

// `comment` starts each row, so the same rows serve as assembler comments and inside the header's
// block comment.
std::string ColourComment(const Picture& picture, const char* comment) {
  std::string text;
  for (size_t r = 0; r < DisplayRegisters; ++r) {
    text += std::string(comment) + "   register " + std::to_string(r) + " " + RegisterNames[r] + " $" +
            Hex(static_cast<uint32_t>(0xD012 + r), 4, "") + ": " + Hex(picture.colours[r], 2, "$") + "\n";
  }
  return text;
}

// Each exported name must be defined as a label further down, and the segment names must match
// picture.cfg. The display list refers to Screen and DisplayList by label, so the linker fills in
// the real addresses.
std::string PictureSource(const Picture& picture) {
  std::string text =
      "; The picture, for the line kernel (line_kernel.inc): made by gtia9 from sliced.bin, sliced.pal\n"
      "; and sliced.dli.\n" +
      AboutThePicture(picture, ";") +
      "; Each table lies in the segment of its name, which picture.cfg places: the change table on a\n"
      "; page, the display list inside one 1 KiB block, the screen from a 4 KiB boundary.\n"
      "; docs/coder-kit.md describes every name.\n\n"
      "        .export LineCount, PlayfieldDma, InitialColours, ChangeTable, DisplayList, Screen\n\n"
      "        .segment \"RODATA\"\n"
      "LineCount:      .byte   " +
      std::to_string(picture.lineCount) +
      "\n"
      "PlayfieldDma:   .byte   " +
      Hex(picture.playfieldDma, 2, "$") + "                     ; DMACTL: display-list DMA, the " +
      PlayfieldName(picture) +
      " playfield\n"
      "; Line 0's colours, sliced.pal: registers 0..8\n" +
      ColourComment(picture, ";") + "InitialColours:\n" + ByteRows(picture.colours.data(), picture.colours.size(), 9, false) +
      "\n        .segment \"CHANGETABLE\"\n"
      "; sliced.dli: before line L (1..) is drawn, slot 0's record L - 1 and then slot 1's are stored.\n"
      "ChangeTable:\n" +
      ChangeTableRows(picture, false) +
      "\n        .segment \"DISPLAYLIST\"\n"
      "DisplayList:\n" +
      AssemblerDisplayList(picture) +
      "\n        .segment \"SCREEN\"\n"
      "; sliced.bin's lines, centred on the playfield, padded with pixel value 8.\n"
      "Screen:\n" +
      ScreenRows(picture, false);
  return text;
}

// The display list as a C struct: its runs of instructions as byte arrays, its addresses as
// pointers, so that the compiler fills in where the screen and the list lie.
std::string CDisplayList(const Picture& picture) {
  // Members and values grow in step, because C matches them by position. The list 70 70 70 4E lo
  // hi 0E 41 lo hi becomes part0[4], address0, part1[2], address1. With cc65's two-byte pointers
  // and no padding, the struct has the same layout as the list.
  std::string members, values;
  int part = 0, address = 0;
  std::vector<uint8_t> run;
  const auto flush = [&] {
    // The last call finds nothing to write when the list ends in an address, and a member of size
    // 0 must not be declared.
    if (run.empty()) return;
    members += "  unsigned char part" + std::to_string(part) + "[" + std::to_string(run.size()) + "];\n";
    std::string row = ByteRows(run.data(), run.size(), 16, true);
    values += "  {\n" + row + "  },\n";
    ++part;
    run.clear();
  };
  for (const Instruction& instruction : picture.displayList) {
    // The code goes into the run before the address is looked at, so it ends the part that stands
    // just before its pointer.
    run.push_back(instruction.code);
    if (!instruction.hasAddress) continue;
    flush();
    members += "  const void *address" + std::to_string(address++) + ";\n";
    if ((instruction.code & ModeBits) == JumpMode) {
      const int offset = instruction.address - viewer_bytes::DisplayList;
      // The cast makes the offset count bytes; without it, adding to the pointer would step by
      // whole structs.
      values += offset == 0 ? "  &picture_display_list,\n"
                            : "  (const unsigned char *)&picture_display_list + " + std::to_string(offset) + ",\n";
    } else {
      values += "  picture_screen + " + Hex(instruction.address - ScreenOrigin, 4, "0x") + ",\n";
    }
  }
  flush();
  return "#pragma rodata-name (push, \"DISPLAYLIST\")\n"
         "const struct {\n" +
         members + "} picture_display_list = {\n" + values + "};\n#pragma rodata-name (pop)\n";
}

// picture_screen has to come before the display list, whose initializer uses its name. The sizes 9
// and 1024 are written as literals and must agree with the rows printed into the arrays.
std::string CHeader(const Picture& picture) {
  return "/* The picture, for the line kernel (line_kernel.inc) in a cc65 C program: made by gtia9 from\n"
         " * sliced.bin, sliced.pal and sliced.dli, the same data as picture.s.\n" +
         AboutThePicture(picture, " *") +
         " * It defines its arrays: include it in one C file of the program. They lie in the segments\n"
         " * CHANGETABLE (page-aligned), DISPLAYLIST (inside one 1 KiB block) and SCREEN (from a 4 KiB\n"
         " * boundary), which the program's linker configuration must place so (docs/coder-kit.md).\n"
         " * Line 0's colours, registers 0..8:\n" +
         ColourComment(picture, " *") +
         " */\n"
         "#ifndef PICTURE_H\n#define PICTURE_H\n\n"
         "#define PICTURE_WIDTH " +
         std::to_string(picture.width) + "\n#define PICTURE_LINES " + std::to_string(picture.height) +
         "\n#define PICTURE_PLAYFIELD_DMA " + Hex(picture.playfieldDma, 2, "0x") +
         " /* DMACTL */\n#define PICTURE_LINE_BYTES " + std::to_string(picture.lineBytes) + "\n\n" +
         "const unsigned char picture_line_count = " +
         std::to_string(picture.lineCount) +
         ";\n"
         "const unsigned char picture_playfield_dma = " +
         Hex(picture.playfieldDma, 2, "0x") +
         ";\n"
         "const unsigned char picture_initial_colours[9] = {\n" +
         ByteRows(picture.colours.data(), picture.colours.size(), 9, true) +
         "};\n\n"
         "#pragma rodata-name (push, \"CHANGETABLE\")\n"
         "const unsigned char picture_change_table[1024] = {\n" +
         ChangeTableRows(picture, true) +
         "};\n#pragma rodata-name (pop)\n\n"
         "#pragma rodata-name (push, \"SCREEN\")\n"
         "const unsigned char picture_screen[" +
         std::to_string(picture.screen.size()) + "] = {\n" + ScreenRows(picture, true) +
         "};\n#pragma rodata-name (pop)\n\n" + CDisplayList(picture) + "\n#endif\n";
}

// Copies the text without a closing zero. The copy is needed: the view may look into a temporary
// string that is gone after the statement.
std::vector<uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

// A picture the viewer cannot lay out returns the viewer's own error, and no kit files are made.
// The dereference below relies on that early return.
Result<std::vector<KitFile>> BuildCoderKit(const DisplayFiles& files) {
  const auto image = BuildViewerImage(files, ScreenOrigin);
  if (!image) return image.error();
  const Picture picture = ReadImage(files, *image);
  return std::vector<KitFile>{{"hardware.inc", BytesOf(kit_sources::HardwareInc)},
                              {"line_kernel.inc", BytesOf(kit_sources::LineKernelInc)},
                              {"show_picture.inc", BytesOf(kit_sources::ShowPictureInc)},
                              {"picture.s", BytesOf(PictureSource(picture))},
                              {"show.s", BytesOf(kit_sources::ShowS)},
                              {"picture.cfg", BytesOf(kit_sources::PictureCfg)},
                              {"picture.h", BytesOf(CHeader(picture))}};
}

}  // namespace gtia
