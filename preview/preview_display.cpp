/*
 * Keeps the preview's screen in memory and tells a face what changes on it. SetMode clears the
 * screen, registers the display with the program and opens the face. After that, colours arrive
 * through the index port and then the data port, and pixels through Plot, which reports a row when
 * plotting leaves it. WaitForKey reports the last row before it waits, and Restore does so before
 * it closes the face. The free functions at the end turn the slicer's values into these port
 * writes and plots.
 */
#include "preview/preview_display.h"

#include <unistd.h>

#include <cerrno>

namespace gtia {

bool PreviewFace::WaitForKey(Program& program, const Screen& /*screen*/) {
  const int fd = program.KeyInput();
  if (isatty(fd)) return ReadOneKey(fd, /*discardTypeAhead=*/false);
  // Not a terminal: the first character read is the key; the end of the input ends the wait.
  char key = 0;
  ssize_t got = 0;
  // A signal can interrupt the read before a byte arrives. That is not the end of the input, so
  // the read is tried again.
  do {
    got = read(fd, &key, 1);
  } while (got < 0 && errno == EINTR);
  // Zero means the end of the input and a negative count an error; both are reported as no key.
  return got == 1;
}

std::array<DisplayColour, 256> DefaultColourTable() {
  std::array<DisplayColour, 256> table{};
  const auto set = [&](size_t entry, int red, int green, int blue) {
    table[entry] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
  };
  // The sixteen text colours.
  static constexpr int text[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (size_t i = 0; i < 16; ++i) set(i, text[i][0], text[i][1], text[i][2]);
  // A grey ramp.
  static constexpr int grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (size_t i = 0; i < 16; ++i) set(16 + i, grey[i], grey[i], grey[i]);
  // Nine rings of 24 hues (three brightnesses, three saturations each): blue, magenta, red,
  // yellow, green, cyan and back, each ring from its five component levels.
  static constexpr int levels[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                       {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                       {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  size_t entry = 32;
  for (const auto& v : levels) {
    for (int step = 0; step < 24; ++step) {
      // Each side of the ring takes four steps: one component stays low, one stays high and the
      // third moves between them. In the first ring, step 5 has side 1 and along 1, so red is v[4]
      // = 63, green v[0] = 0 and blue v[3] = 47. The nine rings fill entries 32 to 247.
      const int side = step / 4, along = step % 4;
      int red = v[0], green = v[0], blue = v[0];
      switch (side) {
        case 0: red = v[along]; blue = v[4]; break;        // blue to magenta
        case 1: red = v[4]; blue = v[4 - along]; break;    // magenta to red
        case 2: red = v[4]; green = v[along]; break;       // red to yellow
        case 3: green = v[4]; red = v[4 - along]; break;   // yellow to green
        case 4: green = v[4]; blue = v[along]; break;      // green to cyan
        default: blue = v[4]; green = v[4 - along]; break; // cyan to blue
      }
      set(entry++, red, green, blue);
    }
  }
  // The last eight entries stay black.
  return table;
}

PreviewDisplay::PreviewDisplay(std::unique_ptr<PreviewFace> face) : face_(std::move(face)) {}

PreviewDisplay::~PreviewDisplay() {
  // Runs while face_ still exists, so the face can be closed properly. The display then leaves the
  // program's list, which would otherwise keep a pointer to a destroyed object; the program must
  // therefore outlive the display.
  Restore();
  if (program_ != nullptr) program_->RemoveRestorable(this);
}

void PreviewDisplay::SetMode(Program& program) {
  screen_.pixels.fill(0);
  screen_.colourTable = DefaultColourTable();
  selectedEntry_ = 0;
  componentIndex_ = 0;
  // A row still pending from an earlier picture is dropped unannounced, since its pixels have just
  // been cleared.
  pendingRow_ = -1;
  // Setting the mode again does not register the display a second time.
  if (program_ == nullptr) {
    program_ = &program;
    program.AddRestorable(this);
  }
  inPreviewMode_ = true;
  if (face_) face_->Opened(screen_);
}

void PreviewDisplay::WriteIndexPort(int value) {
  selectedEntry_ = value & 0xFF;
  componentIndex_ = 0;
}

void PreviewDisplay::WriteDataPort(int value) {
  DisplayColour& colour = screen_.colourTable[static_cast<size_t>(selectedEntry_)];
  const auto component = static_cast<uint8_t>(value & 0x3F);
  // Remembered before the port moves on, so that the face hears of the entry just written: the
  // blue of entry 255 moves the selection to 0 but is reported as 255.
  const int entry = selectedEntry_;
  switch (componentIndex_) {
    case 0: colour.red = component; break;
    case 1: colour.green = component; break;
    default: colour.blue = component; break;
  }
  // After blue the port moves on to the next entry, as the hardware does.
  if (++componentIndex_ == 3) {
    componentIndex_ = 0;
    selectedEntry_ = (selectedEntry_ + 1) & 0xFF;
  }
  // The face is told after each component, so loading one entry gives three calls, the first two
  // with the new colour only partly in place.
  if (face_ && inPreviewMode_) face_->ColourChanged(screen_, entry);
}

void PreviewDisplay::Plot(int x, int y, int colour) {
  if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return;
  // Must come before pendingRow_ is overwritten, as it reports the row being left. Returning to an
  // earlier row makes that row pending again, so it is announced once more.
  if (y != pendingRow_) AnnounceRow();
  pendingRow_ = y;
  screen_.pixels[static_cast<size_t>(y * ScreenWidth + x)] = static_cast<uint8_t>(colour & 0xFF);
}

void PreviewDisplay::AnnounceRow() noexcept {
  if (pendingRow_ >= 0 && face_ && inPreviewMode_) face_->LineDrawn(screen_, pendingRow_);
  // Forgetting the row makes a second call harmless, as when Restore follows WaitForKey.
  pendingRow_ = -1;
}

bool PreviewDisplay::WaitForKey(Program& program) {
  AnnounceRow();
  if (face_) return face_->WaitForKey(program, screen_);
  return PreviewFace().WaitForKey(program, screen_);
}

void PreviewDisplay::Restore() noexcept {
  if (!inPreviewMode_) return;
  // The row goes out while inPreviewMode_ is still true, because AnnounceRow stays silent without
  // it. With the flag cleared, a later Restore, such as the destructor's, does nothing.
  AnnounceRow();
  inPreviewMode_ = false;
  if (face_) face_->Closed();
}

void EnterPreviewMode(Program& program, PreviewDisplay& display) { display.SetMode(program); }

void SetDisplayColourEntry(PreviewDisplay& display, int16_t entry, int16_t blue, int16_t green,
                           int16_t red) {
  display.WriteIndexPort(entry & 0xFF);
  display.WriteDataPort(red & 0xFF);
  display.WriteDataPort(green & 0xFF);
  display.WriteDataPort(blue & 0xFF);
}

void LoadPreviewColour(PreviewDisplay& display, int16_t index, int16_t blue, int16_t green,
                       int16_t red) {
  // The division drops the remainder: 255 becomes 63, the port's largest value, and 3 becomes 0.
  SetDisplayColourEntry(display, index, static_cast<int16_t>(blue / 4), static_cast<int16_t>(green / 4),
                        static_cast<int16_t>(red / 4));
}

void DrawPreviewLine(PreviewDisplay& display, int16_t y, int16_t width,
                     std::span<const int16_t> outputPixels,
                     std::span<const int16_t, 16> registerColours) {
  for (int x = 0; x < width; ++x) {
    // The value indexes the sixteen registers directly, so it must be 0..15, and width must not
    // exceed the length of outputPixels. Picture pixel 79 fills columns 316 to 319, the last on
    // the screen.
    const int16_t r = outputPixels[static_cast<size_t>(x)];
    const int16_t colour = registerColours[static_cast<size_t>(r)];
    for (int dx = 0; dx < 4; ++dx) display.Plot(4 * x + dx, y, colour);
  }
}

void WaitForKey(Program& program, PreviewDisplay& display) { display.WaitForKey(program); }

}  // namespace gtia
